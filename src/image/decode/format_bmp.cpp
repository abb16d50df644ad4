// BMP: recognised by its signature; the headers checked before the
// decoder sees the file.

#include "image/decode/private/formats.h"
#include "image/decode/private/header_bytes.h"

// BITMAPCOREHEADER (12 bytes) or BITMAPINFOHEADER and its successors (40 or
// more); the decoder refuses short pixel data itself.
HeaderCheck read_bmp_header(const std::uint8_t* d, std::size_t size, HeaderFacts& facts) {
    if (size < 2 || d[0] != 'B' || d[1] != 'M') return failure("no BM signature", PictureStatus::unreadable);
    if (size < 34) return failure("the file ends inside the headers", PictureStatus::unreadable);
    const std::uint32_t info = le32(d + 14);
    std::int64_t w, h;
    if (info == 12) {
        w = le16(d + 18);
        h = le16(d + 20);
    } else if (info >= 40) {
        w = static_cast<std::int32_t>(le32(d + 18));
        h = static_cast<std::int32_t>(le32(d + 22));
    } else {
        return failure("an info header of " + std::to_string(info) + " bytes", PictureStatus::unreadable);
    }
    if (w <= 0 || h == 0)
        return failure("the header gives a size of " + std::to_string(w) + " x " + std::to_string(h),
                       PictureStatus::unreadable);
    if (h < 0) h = -h; // top-down rows; -2^31 still fits 32 bits unsigned
    if (HeaderCheck s = size_found(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), facts); !s)
        return s;
    // Uncompressed rows (BI_RGB, BI_BITFIELDS) have a known length; a file
    // too short for them is refused before the decoder allocates the picture.
    const std::uint32_t compression = info == 12 ? 0 : le32(d + 30);
    const std::uint32_t bits = info == 12 ? le16(d + 24) : le16(d + 28);
    if ((compression == 0 || compression == 3) && bits != 0 && bits <= 32) {
        const std::uint64_t row = (std::uint64_t(w) * bits + 31) / 32 * 4;
        const std::uint64_t offset = le32(d + 10);
        if (offset + row * std::uint64_t(h) > size + std::uint64_t{row})
            return failure("the file is too short for its " + std::to_string(w) + " x " + std::to_string(h) +
                               " pixels",
                           PictureStatus::unreadable);
    }
    return {};
}

bool recognise_bmp(const std::uint8_t* b, std::size_t n) { return starts(b, n, "BM", 2); }

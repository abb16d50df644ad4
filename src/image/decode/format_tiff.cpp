// TIFF: recognised by its byte order mark; the first directory read
// before the decoder sees the file.

#include "image/decode/private/formats.h"
#include "image/decode/private/header_bytes.h"

namespace {

// Grey, RGB or CMYK with a few extra planes (alpha and the like).
constexpr std::uint32_t max_tiff_samples = 8;

} // namespace

// TIFF: the first directory's width, length and orientation. The decoder
// checks the strips and tiles itself.
HeaderCheck read_tiff_header(const std::uint8_t* d, std::size_t size, HeaderFacts& facts) {
    if (size < 8 || !recognise_tiff(d, size)) return failure("no TIFF signature", PictureStatus::unreadable);
    const bool little = d[0] == 'I';
    auto u16 = [&](std::size_t at) { return little ? le16(d + at) : be16(d + at); };
    auto u32 = [&](std::size_t at) { return little ? le32(d + at) : be32(d + at); };
    const std::uint64_t ifd = u32(4);
    if (ifd < 8 || ifd + 2 > size)
        return failure("the first directory is outside the file", PictureStatus::unreadable);
    const std::uint32_t entries = u16(static_cast<std::size_t>(ifd));
    if (ifd + 2 + std::uint64_t{entries} * 12 > size)
        return failure("the file ends inside the first directory", PictureStatus::unreadable);
    std::uint32_t w = 0, h = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t e = static_cast<std::size_t>(ifd + 2 + std::uint64_t{i} * 12);
        const std::uint16_t tag = u16(e), type = u16(e + 2);
        // The size given twice: which one the decoder takes is its own
        // choice, so the limits could not be checked against it.
        if ((tag == 256 && w != 0) || (tag == 257 && h != 0))
            return failure("the first directory gives the picture's width or length twice",
                           PictureStatus::unreadable);
        // A SHORT or LONG value stored in the entry itself.
        if (type != 3 && type != 4) continue;
        const std::uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 256)
            w = value;
        else if (tag == 257)
            h = value;
        else if (tag == 274 && value >= 1 && value <= 8)
            facts.tiff.orientation = static_cast<int>(value);
        // The decoder sizes its buffers by the samples, not the pixels: a few
        // bytes claiming thousands of samples a pixel would ask for gigabytes.
        else if (tag == 277 && value > max_tiff_samples)
            return failure("more samples per pixel (" + std::to_string(value) + ") than a picture has",
                           PictureStatus::unreadable);
    }
    return size_found(w, h, facts);
}

bool recognise_tiff(const std::uint8_t* b, std::size_t n) {
    return starts(b, n, "II*\0", 4) || starts(b, n, "MM\0*", 4);
}

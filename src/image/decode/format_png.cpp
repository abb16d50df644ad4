// PNG: recognised by its signature; the chunks walked before the decoder
// sees the file.
#include <cstring>

#include "image/decode/private/formats.h"
#include "image/decode/private/header_bytes.h"

namespace {

const std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// IHDR first, then every chunk up to IEND, each whole: the decoder's reads
// must never meet the end of the file (SDL2_image 2.6 ignores a short read,
// and libpng then sees the same bytes again and again, for ever). On the
// way: tRNS, iCCP, and the IDAT data, which must be long enough to hold the
// picture at deflate's best ratio (1032 to 1), so that a short file
// claiming a large picture is refused before the decoder allocates it.
// libpng refuses damaged data itself.
constexpr std::uint64_t deflate_best_ratio = 1032;

} // namespace

HeaderCheck read_png_header(const std::uint8_t* d, std::size_t size, HeaderFacts& facts) {
    if (size < 8 || std::memcmp(d, png_signature, 8) != 0)
        return failure("no PNG signature", PictureStatus::unreadable);
    if (size < 33) return failure("the file ends inside the IHDR chunk", PictureStatus::unreadable);
    if (be32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return failure("the first chunk is not a 13-byte IHDR", PictureStatus::unreadable);
    const std::uint32_t w = be32(d + 16), h = be32(d + 20);
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return failure("the IHDR size is out of range", PictureStatus::unreadable);
    facts.png.bit_depth = d[24];
    facts.png.colour_type = d[25];
    if (HeaderCheck s = size_found(w, h, facts); !s) return s;
    std::uint64_t at = 33, image_data = 0;
    bool seen_data = false;
    for (;;) {
        if (at + 12 > size) return failure("the file ends before the IEND chunk", PictureStatus::unreadable);
        const std::uint32_t length = be32(d + at);
        if (length > 0x7FFFFFFF) return failure("a chunk length is out of range", PictureStatus::unreadable);
        const std::uint8_t* type = d + at + 4;
        if (length > size - (at + 12))
            return failure("the file ends inside a " + std::string(reinterpret_cast<const char*>(type), 4) +
                               " chunk",
                           PictureStatus::unreadable);
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            image_data += length;
            seen_data = true;
        } else if (!seen_data && std::memcmp(type, "tRNS", 4) == 0) {
            const std::uint8_t* v = d + at + 8;
            if (facts.png.colour_type == 0 && length >= 2) {
                facts.png.has_trns = true;
                facts.png.trns[0] = be16(v);
            } else if (facts.png.colour_type == 2 && length >= 6) {
                facts.png.has_trns = true;
                for (int k = 0; k < 3; ++k) facts.png.trns[k] = be16(v + 2 * k);
            }
        } else if (!seen_data && std::memcmp(type, "iCCP", 4) == 0 && facts.png.iccp_size == 0) {
            // Colour profiles are not applied; left out, libpng cannot print
            // its warnings about them on standard error.
            facts.png.iccp_at = static_cast<std::size_t>(at);
            facts.png.iccp_size = 12 + std::size_t{length};
        }
        at += std::uint64_t{12} + length;
    }
    static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
    const int samples = facts.png.colour_type <= 6 ? channels[facts.png.colour_type] : 0;
    const std::uint64_t row_bytes = (std::uint64_t{w} * samples * facts.png.bit_depth + 7) / 8;
    if (row_bytes * h > (image_data + 64) * deflate_best_ratio)
        return failure("the image data (" + std::to_string(image_data) + " bytes) is too short for " +
                           std::to_string(w) + " x " + std::to_string(h) + " pixels",
                       PictureStatus::unreadable);
    return {};
}

bool recognise_png(const std::uint8_t* b, std::size_t n) { return starts(b, n, "\x89PNG", 4); }

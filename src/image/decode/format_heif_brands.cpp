// HEIC and AVIF recognised by their ISO media brands, from the bytes alone,
// so that what needs no decoder (the web page's core) can tell them too.
#include <algorithm>
#include <cstring>

#include "image/decode/private/formats.h"
#include "image/decode/private/header_bytes.h"

namespace {

// The brands of an ISO base media file ("ftyp" box first): major, then
// the compatible ones.
bool has_brand(const std::uint8_t* d, std::size_t n, const char* const* brands, std::size_t count) {
    if (!starts(d, n, "ftyp", 4, 4)) return false;
    const std::uint32_t box = be32(d);
    const std::size_t end = std::min<std::size_t>(n, box < 16 ? 16 : box);
    for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) // the minor version is skipped
        for (std::size_t b = 0; b < count; ++b)
            if (std::memcmp(d + at, brands[b], 4) == 0) return true;
    return false;
}

const char* const heic_brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
const char* const avif_brands[] = {"avif", "avis"};

} // namespace

bool recognise_avif(const std::uint8_t* b, std::size_t n) { return has_brand(b, n, avif_brands, 2); }
bool recognise_heic(const std::uint8_t* b, std::size_t n) {
    return !recognise_avif(b, n) && has_brand(b, n, heic_brands, 8);
}

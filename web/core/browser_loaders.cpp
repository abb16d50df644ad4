// The page links the loader's own table of formats (their names, their
// recognisers and the header checks that need no decoder), but the browser
// decodes the pictures, so the table's decoders are not in the page: these
// stand in for them and for libheif's header reader, and are never called
// (the page asks the table only what a file is).
#include "image/decode/private/formats.h"

namespace {

PictureResult decoded_by_the_browser() {
    PictureResult result;
    result.status = PictureStatus::unreadable;
    result.reason = "decoded by the browser";
    return result;
}

} // namespace

PictureResult load_with_sdl(PictureFormat, Image&, Palette&, const std::uint8_t*, std::size_t, MallocBlock*,
                            const PictureNeeds&) {
    return decoded_by_the_browser();
}
PictureResult load_jpeg(Image&, Palette&, const std::uint8_t*, std::size_t, MallocBlock*,
                        const PictureNeeds&) {
    return decoded_by_the_browser();
}
PictureResult load_heif(PictureFormat, Image&, Palette&, const std::uint8_t*, std::size_t, MallocBlock*,
                        const PictureNeeds&) {
    return decoded_by_the_browser();
}
PictureResult load_pcx_entry(Image&, Palette&, const std::uint8_t*, std::size_t) {
    return decoded_by_the_browser();
}
HeaderCheck read_heif_header(const std::uint8_t*, std::size_t, HeaderFacts&) {
    return failure("decoded by the browser", PictureStatus::unreadable);
}

// The rows of the formats read, and what is said of the bytes before any
// row's decoder sees them: the format's name and the size limits.
#include <iterator>

#include "image/decode/private/formats.h"

namespace {

template <PictureFormat format>
PictureResult sdl_row(Image& image, Palette& palette, const std::uint8_t* data, std::size_t size,
                      MallocBlock* file, const PictureNeeds& needs) {
    return load_with_sdl(format, image, palette, data, size, file, needs);
}
template <PictureFormat format>
PictureResult heif_row(Image& image, Palette& palette, const std::uint8_t* data, std::size_t size,
                       MallocBlock* file, const PictureNeeds& needs) {
    return load_heif(format, image, palette, data, size, file, needs);
}
PictureResult pcx_row(Image& image, Palette& palette, const std::uint8_t* data, std::size_t size,
                      MallocBlock*, const PictureNeeds&) {
    return load_pcx_entry(image, palette, data, size);
}

// A PCX file has no signature worth the name (its first byte is 10, and the
// DOS program read anything it was given as one), so the PCX reader takes
// whatever the rows before it did not claim.
bool recognise_rest(const std::uint8_t*, std::size_t) { return true; }

} // namespace

using F = PictureFormat;
const FormatRow format_rows[] = {
    {F::png, "PNG", recognise_png, read_png_header, sdl_row<F::png>},
    {F::jpeg, "JPEG", recognise_jpeg, read_jpeg_header, load_jpeg},
    {F::gif, "GIF", recognise_gif, read_gif_header, sdl_row<F::gif>},
    {F::bmp, "BMP", recognise_bmp, read_bmp_header, sdl_row<F::bmp>},
    {F::webp, "WebP", recognise_webp, read_webp_header, sdl_row<F::webp>},
    {F::tiff, "TIFF", recognise_tiff, read_tiff_header, sdl_row<F::tiff>},
    {F::heic, "HEIC", recognise_heic, read_heif_header, heif_row<F::heic>},
    {F::avif, "AVIF", recognise_avif, read_heif_header, heif_row<F::avif>},
    {F::pcx, "PCX", recognise_rest, nullptr, pcx_row},
};
const std::size_t format_row_count = std::size(format_rows);

const FormatRow* format_row(PictureFormat format) {
    for (const FormatRow& row : format_rows)
        if (row.format == format) return &row;
    return nullptr;
}

HeaderCheck check_picture_size(std::uint32_t w, std::uint32_t h, std::uint32_t max_side) {
    if (w > max_side || h > max_side || std::uint64_t{w} * h > picture_pixel_limit()) {
        return {PictureStatus::too_large, std::to_string(w) + " x " + std::to_string(h) +
                                              " pixels is too large (at most " + std::to_string(max_side) +
                                              " on a side and " + std::to_string(picture_pixel_limit()) +
                                              " in all)"};
    }
    return {};
}

const char* picture_format_name(PictureFormat format) {
    const FormatRow* row = format_row(format);
    return row ? row->name : "";
}

PictureFormat sniff_picture_format(const std::uint8_t* b, std::size_t n) {
    if (b == nullptr) n = 0;
    // The last row claims everything: what reaches it is `other`.
    for (const FormatRow& row : format_rows)
        if (row.recognise(b, n)) return row.recognise == recognise_rest ? PictureFormat::other : row.format;
    return PictureFormat::other;
}

HeaderCheck read_picture_header(PictureFormat format, const std::uint8_t* data, std::size_t size,
                                HeaderFacts& facts) {
    facts = HeaderFacts{};
    if (data == nullptr) size = 0;
    if (const FormatRow* row = format_row(format); row && row->read_header)
        return row->read_header(data, size, facts);
    // The formats whose headers are checked here, by name.
    std::string names;
    std::size_t left = 0;
    for (const FormatRow& row : format_rows) left += row.read_header != nullptr;
    for (const FormatRow& row : format_rows) {
        if (!row.read_header) continue;
        --left;
        names += names.empty() ? "" : left == 0 ? " or " : ", ";
        names += row.name;
    }
    return failure("not a " + names + " file", PictureStatus::unreadable);
}

PictureHeader check_picture_header(PictureFormat format, const std::uint8_t* data, std::size_t size) {
    HeaderFacts facts;
    PictureHeader header;
    take_check(header, read_picture_header(format, data, size, facts));
    header.width = facts.width;
    header.height = facts.height;
    return header;
}

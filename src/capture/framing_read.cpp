#include "capture/framing_read.h"

#include <algorithm>

#include "capture/framing_numbers.h"
#include "capture/framing_scale.h"
#include "image/decode/decode_picture.h"

ZoomRange file_zoom_range(std::uint32_t file_width, std::uint32_t file_height) {
    std::uint32_t copy_width = 0, copy_height = 0;
    fit_size(file_width, file_height, picture_fit_width, picture_fit_height, copy_width, copy_height);
    return {given_zoom_min(file_width, copy_width), zoom_given_max};
}

Framing file_fill(std::uint32_t file_width, std::uint32_t file_height) {
    return {static_cast<std::int32_t>(file_width / 2), static_cast<std::int32_t>(file_height / 2),
            fill_zoom(file_width, file_height, file_zoom_range(file_width, file_height).lowest)};
}

Framing file_fit(std::uint32_t file_width, std::uint32_t file_height) {
    // A picture the copy holds whole keeps the keys' own bounds.
    const bool whole = file_width <= picture_fit_width && file_height <= picture_fit_height;
    const Fixed16 lowest = whole ? zoom_min : file_zoom_range(file_width, file_height).lowest;
    return {static_cast<std::int32_t>(file_width / 2), static_cast<std::int32_t>(file_height / 2),
            fit_zoom(file_width, file_height, lowest, zoom_max)};
}

Framing file_home(std::uint32_t file_width, std::uint32_t file_height, bool fills) {
    if (fills) return file_fill(file_width, file_height);
    return {static_cast<std::int32_t>(file_width / 2), static_cast<std::int32_t>(file_height / 2), zoom_one};
}

WindowCover window_cover(std::int32_t anchor, Fixed16 zoom, int centre, int k) {
    const double per_pixel = 65536.0 / std::max<Fixed16>(1, zoom);
    const double lo = anchor + (k - centre) * per_pixel;
    return {lo, lo + per_pixel};
}

std::uint32_t jpeg_scaled_side(std::uint32_t side, int eighths) {
    return static_cast<std::uint32_t>((std::uint64_t{side} * static_cast<std::uint64_t>(eighths) + 7) / 8);
}

int framing_jpeg_eighths(std::uint32_t width, std::uint32_t height, Fixed16 zoom) {
    // M/8 decoded pixels per file pixel, zoom / 65536 window pixels per file
    // pixel: M >= 8 * read * zoom / 65536.
    const std::int64_t need = std::int64_t{8} * read_pixels_per_window_pixel * std::max<Fixed16>(0, zoom);
    int eighths = static_cast<int>(std::clamp<std::int64_t>((need + 65535) / 65536, 1, 8));
    while (eighths > 1 &&
           std::uint64_t{jpeg_scaled_side(width, eighths)} * jpeg_scaled_side(height, eighths) >
               photo_max_pixels)
        --eighths;
    return eighths;
}

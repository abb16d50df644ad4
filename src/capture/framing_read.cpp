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

namespace {

bool fits_copy(std::uint32_t file_width, std::uint32_t file_height) {
    return file_width <= picture_fit_width && file_height <= picture_fit_height;
}

// The window's reach in the file at `zoom`, its centre on the anchor: from
// the first pixel's start to the last pixel's end, across and down.
struct Reach {
    double left, right, top, bottom;
};
Reach reach(const Framing& f) {
    return {window_cover(f.anchor_x, f.zoom, capture_centre_x, 0).lo,
            window_cover(f.anchor_x, f.zoom, capture_centre_x, capture_columns - 1).hi,
            window_cover(f.anchor_y, f.zoom, capture_centre_y, 0).lo,
            window_cover(f.anchor_y, f.zoom, capture_centre_y, capture_rows - 1).hi};
}

Framing centred(std::uint32_t file_width, std::uint32_t file_height, Fixed16 zoom) {
    return {static_cast<std::int32_t>(file_width / 2), static_cast<std::int32_t>(file_height / 2), zoom};
}

} // namespace

Framing file_fill(std::uint32_t file_width, std::uint32_t file_height) {
    // A picture the copy holds whole is drawn and captured as the DOS
    // drawing does, and fills as that drawing covers the window.
    if (fits_copy(file_width, file_height))
        return centred(file_width, file_height, fill_zoom(file_width, file_height));
    // A photo is placed exactly: the smallest zoom whose window lies wholly
    // inside the file on every side of the centre.
    const std::int64_t a = file_width / 2, b = file_height / 2;
    const std::int64_t room = std::max<std::int64_t>(1, std::min({a, file_width - a}));
    const std::int64_t room_down = std::max<std::int64_t>(1, std::min({b, file_height - b}));
    std::int64_t zoom = std::max({(std::int64_t{capture_centre_x} * 65536 + room - 1) / room,
                                  (std::int64_t{capture_centre_y} * 65536 + room_down - 1) / room_down,
                                  std::int64_t{file_zoom_range(file_width, file_height).lowest}});
    for (; zoom < zoom_given_max; ++zoom) {
        const Reach r = reach(centred(file_width, file_height, static_cast<Fixed16>(zoom)));
        if (r.left >= 0 && r.right <= file_width && r.top >= 0 && r.bottom <= file_height) break;
    }
    return centred(file_width, file_height, static_cast<Fixed16>(zoom));
}

Framing file_fit(std::uint32_t file_width, std::uint32_t file_height) {
    if (fits_copy(file_width, file_height))
        return centred(file_width, file_height, fit_zoom(file_width, file_height));
    // The largest zoom whose window holds the whole file around its centre.
    const std::int64_t a = file_width / 2, b = file_height / 2;
    const std::int64_t across = std::max<std::int64_t>(a, file_width - a);
    const std::int64_t down = std::max<std::int64_t>(b, file_height - b);
    const Fixed16 lowest = file_zoom_range(file_width, file_height).lowest;
    std::int64_t zoom = std::min({std::int64_t{capture_centre_x} * 65536 / across,
                                  std::int64_t{capture_centre_y} * 65536 / down, std::int64_t{zoom_max}});
    for (; zoom > lowest; --zoom) {
        const Reach r = reach(centred(file_width, file_height, static_cast<Fixed16>(zoom)));
        if (r.left <= 0 && r.right >= file_width && r.top <= 0 && r.bottom >= file_height) break;
    }
    return centred(file_width, file_height, static_cast<Fixed16>(std::max<std::int64_t>(zoom, lowest)));
}

Framing file_home(std::uint32_t file_width, std::uint32_t file_height, bool fills) {
    if (fills) return file_fill(file_width, file_height);
    return centred(file_width, file_height, zoom_one);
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

#include "capture/framing_scale.h"

#include <algorithm>
#include <cmath>

#include "capture/framing_numbers.h"

Framing rescale_framing(const Framing& framing, std::uint32_t from_width, std::uint32_t to_width) {
    const double sx = static_cast<double>(to_width) / std::max<std::uint32_t>(1, from_width);
    const Fixed16 zoom =
        std::max<Fixed16>(scale_min_zoom, static_cast<Fixed16>(std::lround(framing.zoom / sx)));
    // The drawing places a picture by the whole screen pixels its anchor
    // lies from the picture's edge, floor(zoom * anchor); the new anchor is
    // one that lies the same whole pixels away at the new zoom, so the two
    // land in the same place, however coarse either's pixels are.
    auto anchor = [&](std::int32_t from_anchor) {
        const std::int64_t offset = scaled_length(framing.zoom, from_anchor);
        const std::int64_t scaled = offset * 65536;
        // Every anchor that far gives the same placement: the one in
        // proportion when it is, else the smallest (division rounded up).
        std::int64_t a = std::llround(from_anchor * sx);
        if (scaled_length(zoom, a) != offset) {
            a = scaled / zoom + (scaled % zoom > 0 ? 1 : 0);
            if (scaled_length(zoom, a) != offset) a = std::llround(from_anchor * sx);
        }
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(a, INT32_MIN, INT32_MAX));
    };
    return {anchor(framing.anchor_x), anchor(framing.anchor_y), zoom};
}

Fixed16 given_zoom_min(std::uint32_t file_width, std::uint32_t copy_width) {
    if (file_width == copy_width) return zoom_given_min;
    return rescale_framing({0, 0, zoom_given_min}, copy_width, file_width).zoom;
}

Fixed16 copy_zoom_max(std::uint32_t file_width, std::uint32_t copy_width) {
    if (file_width == copy_width || copy_width == 0) return zoom_max;
    return rescale_framing({0, 0, zoom_max}, file_width, copy_width).zoom;
}

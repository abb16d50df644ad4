#include "image/scale_axis.h"

#include <algorithm>

std::uint64_t scale_step(Fixed16 zoom) {
    // The division fits 32 bits as 2^21 / (zoom >> 5); * 64 is the << 6.
    return static_cast<std::uint64_t>(2097152 / (zoom >> 5)) * 64;
}

std::int64_t span_end_inside(std::int64_t first, std::int64_t end, std::int64_t origin, std::uint64_t step,
                             std::uint64_t limit) {
    if (first >= end) return end;
    // The coordinate only grows with x, so the span ends at the first x
    // whose coordinate reaches `limit`.
    if (((static_cast<std::uint64_t>(end - 1 - origin) * step) >> 16) < limit)
        return end; // the usual case: the last point is still inside
    // step is not 0 here, or every coordinate would be 0 and inside.
    const std::uint64_t steps = ((limit << 16) + step - 1) / step;
    return std::min<std::int64_t>(end, origin + static_cast<std::int64_t>(steps));
}

ScreenSpan scaled_span(std::int64_t at, std::int64_t anchor, std::uint64_t length, Fixed16 zoom) {
    if (zoom < scale_min_zoom || length == 0) return {};
    const std::int64_t first = at - scaled_length(zoom, anchor);
    const std::int64_t end = first + scaled_length(zoom, static_cast<std::int64_t>(length));
    const std::uint64_t step = scale_step(zoom);
    return {first, std::max(first, span_end_inside(first, end, first, step, length)), step};
}

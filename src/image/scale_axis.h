#pragma once
// The scaled drawing's arithmetic along one axis, with no screen attached:
// where a picture `length` pixels long, picture pixel `anchor` on point
// `at`, lands at a zoom, and which picture pixel each covered point shows
// (its fixed-point coordinate truncated). The screen's drawing and the pure
// capture both count through these, so what the window shows and what is
// captured are the same pixels. 64-bit throughout: any anchor, length and
// point give the closed form, never a wrapped value.
#include <cstdint>

// Signed 32-bit, 16 fraction bits: 0x10000 is 1.0.
using Fixed16 = std::int32_t;

// Below this, zoom >> 5 is 0 and there is no reciprocal to take: nothing is drawn.
inline constexpr Fixed16 scale_min_zoom = 32;

// Truncated reciprocal of a zoom, 2^32 / zoom with its six low bits 0: the
// step of the picture coordinate per point, in 1/65536 pixels. For zoom >= 32.
std::uint64_t scale_step(Fixed16 zoom);

// Whole points covered by n picture pixels at this zoom, rounded toward
// minus infinity.
inline std::int64_t scaled_length(Fixed16 zoom, std::int64_t n) {
    return (static_cast<std::int64_t>(zoom) * n) >> 16;
}

// The end of the span [first, end) whose coordinates (x - origin) * step /
// 65536 stay below `limit`: the reciprocal is slightly too large when the
// zoom's five low bits are not all 0, so the last points of a long picture
// can step past its last pixel; those are left out.
std::int64_t span_end_inside(std::int64_t first, std::int64_t end, std::int64_t origin, std::uint64_t step,
                             std::uint64_t limit);

// The points [first, end) that the picture covers, and the stepping that
// picks each one's picture pixel: pixel_at(x) for first <= x < end lies in
// 0..length - 1. first == end when nothing is drawn.
struct ScreenSpan {
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::uint64_t step = 0;
    std::int64_t pixel_at(std::int64_t x) const {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(x - first) * step) >> 16);
    }
};
ScreenSpan scaled_span(std::int64_t at, std::int64_t anchor, std::uint64_t length, Fixed16 zoom);

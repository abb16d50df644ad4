#pragma once
// Framings by number: the zoom and the anchor as --zoom and --at take them
// and as the program prints them back. A printed zoom is the shortest
// decimal that reads back to the same Fixed16, so printing a framing and
// reading it again lose nothing. Syntax only: the ranges are the caller's;
// fill_zoom works out the one zoom that depends on the window's geometry.
// Also the wheel's zoom, worked out from a count of notches, and the view's
// fixed numbers: the point the anchor is drawn at and the zoom's bounds.
#include <cstdint>
#include <string>

#include "base/result.h"
#include "screen/scaled.h"
#include "screen/screen.h"

// Where the picture's anchor is drawn: inside the 128x64 window, 64 columns
// right of its left edge and 32 rows below its top.
inline constexpr std::int16_t view_point_x = 161;
inline constexpr std::int16_t view_point_y = 101;
static_assert(view_point_x == capture_rect.left + 64 && view_point_y == capture_rect.top + 32);
inline constexpr Fixed16 zoom_one = 0x10000;

// The zoom keys' bounds: Page Up steps only while the zoom is below
// zoom_max, Page Down only while it is above zoom_min, so the zoom can end
// one step past either.
inline constexpr Fixed16 zoom_min = 0x1000;
inline constexpr Fixed16 zoom_max = 0x40000;
// One step, 2104/2048 in or 1976/2048 out; the five low bits are dropped
// first so the product stays within 32 bits up to the bounds.
constexpr Fixed16 zoom_step_in(Fixed16 zoom) { return ((zoom >> 5) * 2104) >> 6; }
constexpr Fixed16 zoom_step_out(Fixed16 zoom) { return ((zoom >> 5) * 1976) >> 6; }
// The zooms a view may be started at by number: every zoom the keys can
// reach, so any framing found by hand can be given again.
inline constexpr Fixed16 zoom_given_min = zoom_step_out(zoom_min);
inline constexpr Fixed16 zoom_given_max = zoom_step_in(zoom_max);

// A decimal: digits with at most one point, at least one digit ("1.5", "2",
// ".25", "1.02734375"; no sign, no exponent). Gives the Fixed16 nearest to
// it, halves rounded up, however many digits follow the point; integer parts
// of more than six digits give a value far above any zoom. A failure, with
// a reason, for anything else.
Result<std::int64_t> parse_zoom_decimal(const std::string& text);

// The shortest decimal that parse_zoom_decimal reads back as `zoom` (at most
// five digits after the point; "1" rather than "1.0"), for zoom >= 0.
std::string format_zoom(Fixed16 zoom);

// "X,Y": two whole numbers, each with an optional sign, within 32 bits (a
// picture pixel of a side up to 65,535, and far beyond it), a comma between
// and nothing else. A failure, with a reason, otherwise.
struct Anchor {
    std::int32_t x = 0, y = 0;
};
Result<Anchor> parse_anchor(const std::string& text);
std::string format_anchor(std::int32_t x, std::int32_t y);

// The smallest zoom at which a width x height picture, its centre
// (width / 2, height / 2) on the view point, covers every pixel of the
// 128x64 window as the scaled drawing draws it: no surround shows. Pictures
// too small to cover it within the zooms --zoom takes get the largest of
// them; an empty picture gets 1.0. No zoom below `lowest` is taken (a
// picture over 2048 x 1024 counts its zooms from lower down: see
// file_zoom_range in framing_read.h).
Fixed16 fill_zoom(std::int64_t width, std::int64_t height, Fixed16 lowest = zoom_given_min);
// The zoom in zoom_min..zoom_max at which the whole picture, its centre on
// the view point, fits the 128x64 window: the largest at which its size
// times the zoom is at most 128 x 64 and every pixel is drawn inside the
// window; or, where the drawing's rounding leaves the window a line short
// there, the first zoom above it (its drawn size still within the window's)
// that draws more of the window, so the picture reaches both edges. `lowest`
// (zoom_min unless given) when it fits at none; never above `highest`.
Fixed16 fit_zoom(std::int64_t width, std::int64_t height, Fixed16 lowest = zoom_min,
                 Fixed16 highest = zoom_max);
// The zoom `notches` wheel notches from `base`: base * 2^(notches / 5), the
// nearest Fixed16, so five notches double it and opposite notches cancel
// exactly. Counts beyond +-150 count as +-150.
Fixed16 wheel_zoom(Fixed16 base, int notches);

#pragma once
// The one definition of a framing of a file, in the file's own upright
// pixels whatever copy a front end draws: the zooms it may take, Home, fit
// and fill, where each window pixel lies in the file, and what a framing
// reads (for a JPEG, the DCT scale it is decoded at). The window, --keys,
// the batch and the web page all take their numbers from here, so the same
// file, framing and options give the same pixels in each of them.
#include <cstdint>

#include "capture/capture.h"

// The zooms a file's framing may take, in the file's pixels: from what the
// keys' smallest zoom is on the drawing copy (the copy fits 2048 x 1024) to
// the largest any zoom key reaches. For a picture that fits the copy whole,
// zoom_given_min..zoom_given_max.
struct ZoomRange {
    Fixed16 lowest = 0, highest = 0;
};
ZoomRange file_zoom_range(std::uint32_t file_width, std::uint32_t file_height);

// Fill: the smallest zoom of the range at which the picture, its centre
// (width / 2, height / 2) at the window's centre, covers the whole window.
// Fit: the largest at which the whole picture lies inside it. A picture the
// drawing copy holds whole counts as its drawing does (fill_zoom, fit_zoom);
// a larger one, a photo, by window_cover exactly. Home is fill for a view
// that starts at fill (`fills`), else zoom 1 on the centre.
Framing file_fill(std::uint32_t file_width, std::uint32_t file_height);
Framing file_fit(std::uint32_t file_width, std::uint32_t file_height);
Framing file_home(std::uint32_t file_width, std::uint32_t file_height, bool fills);

// Where one window pixel lies along an axis: window pixel k covers file
// positions [lo, hi), with the anchor at the window's point `centre` (the
// boundary before pixel `centre`): lo = anchor + (k - centre) / zoom. The
// window is 128 / zoom file pixels wide and 64 / zoom high, whatever copy is
// drawn; photo captures place their pixels by this alone.
struct WindowCover {
    double lo = 0, hi = 0;
};
WindowCover window_cover(std::int32_t anchor, Fixed16 zoom, int centre, int k);

// Decoded pixels a JPEG's framing reads across each window pixel, at least:
// two keep the area average within the fill measure of the full decode
// (docs/behaviour.md), one loses detail visibly, more only costs time.
inline constexpr int read_pixels_per_window_pixel = 2;
// The DCT scale M/8 (1..8) a width x height JPEG (its stored or upright
// size: the scale is the same) is decoded at for a framing at `zoom`: the
// smallest giving read_pixels_per_window_pixel decoded pixels per window
// pixel, but none larger than decodes within photo_max_pixels, so memory
// stays bounded however large the file.
int framing_jpeg_eighths(std::uint32_t width, std::uint32_t height, Fixed16 zoom);
// Pixels of a side `side` long decoded at M/8: rounded up, as the decoder does.
std::uint32_t jpeg_scaled_side(std::uint32_t side, int eighths);

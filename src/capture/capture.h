#pragma once
// The pure capture of a framing: a picture as read, at its own resolution,
// and a framing in; the 128x64 window's colours and which of its pixels
// show the surround out, then the levels 0..7 the .85S holds. No screen,
// display or global is involved, so the window, --keys, batch and the web
// page all capture through here and agree byte for byte.
//
// An indexed picture is read point by point with the scaled drawing's own
// arithmetic (image/scale_axis.h), so the window holds exactly the palette
// indices the framing view draws there, and the surround is where the
// drawing leaves the window uncovered. An sRGB picture (a photo) is framed
// in its file's pixels, placed by window_cover (framing_read.h) exactly,
// whatever size it was decoded at: each window pixel gets the area average,
// in linear light, of the decoded pixels under it (the one under its centre
// when it covers less than one), and the surround is where it covers no
// part of the file.
#include <array>
#include <cstdint>

#include "image/greys/greys.h"
#include "image/image.h"
#include "image/scale_axis.h"

inline constexpr int capture_columns = greys_width; // 128
inline constexpr int capture_rows = greys_height;   // 64
inline constexpr int capture_pixels = capture_columns * capture_rows;
// The window's point on which the framing's anchor lies.
inline constexpr int capture_centre_x = 64;
inline constexpr int capture_centre_y = 32;

// A picture as read, upright, not owning its pixels: palette indices
// (row-major) with their palette of 6-bit levels, or (indices null) 8-bit
// sRGB triples, row-major, transparency already laid over white. An sRGB
// picture may be a decode of a file file_width x file_height at scale_x
// (scale_y) of its pixels across (down): a JPEG's DCT scale M/8, or the
// reduced size over the file's; 0 for both: the picture is the file.
struct PictureView {
    std::uint32_t width = 0, height = 0;
    const std::uint8_t* indices = nullptr;
    const Palette* palette = nullptr;
    const std::uint8_t* rgb = nullptr;
    std::uint32_t file_width = 0, file_height = 0;
    double scale_x = 0, scale_y = 0;

    bool indexed() const { return indices != nullptr && palette != nullptr; }
};

// Picture pixel (anchor_x, anchor_y) lies on the window's centre point;
// zoom is window pixels per picture pixel (for a photo: the file's pixels).
struct Framing {
    std::int32_t anchor_x = 0, anchor_y = 0;
    Fixed16 zoom = 0x10000;

    bool operator==(const Framing&) const = default;
};

// What the window shows where the picture does not cover it: `index` for an
// indexed picture, `rgb` (8-bit sRGB) for an sRGB one.
struct SurroundColour {
    std::uint8_t index = 0;
    std::array<std::uint8_t, 3> rgb{255, 255, 255};
};

// The 128x64 window row by row. Indexed pictures: `indices` with `palette`
// (surround pixels hold the surround's index). sRGB pictures: `rgb`, three
// bytes a pixel (surround pixels hold the surround's colour).
struct CapturedWindow {
    bool indexed = false;
    std::array<std::uint8_t, capture_pixels> indices{};
    Palette palette{};
    std::array<std::uint8_t, capture_pixels * 3> rgb{};
    SurroundMask surround{};
};

// An empty picture, or a zoom too small to draw, leaves the whole window to
// the surround. Reads nothing outside width x height.
CapturedWindow capture_window(const PictureView& picture, const Framing& framing,
                              const SurroundColour& surround);

// The window's levels 0..7 row by row, toned and dithered by `settings`:
// for an indexed window exactly what the grey conversion gives its indices.
std::array<std::uint8_t, capture_pixels> capture_levels(const CapturedWindow& window,
                                                        const GreySettings& settings);

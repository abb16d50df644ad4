#pragma once
// The grey conversion's general path, for the LCD tone and for auto-levels:
// each palette index asks for a share of the way from level 0's light to
// level 7's, and dithering spreads, in that light, what the nearest level
// misses, whatever the levels' spacing. greys.cpp keeps the fast whole-number
// path of the classic tone; both share the tone arithmetic and the clamp
// here.
#include <array>
#include <cstdint>

#include "image/greys/greys.h"

// v held to lo..hi; NaN, which no comparison lets through, to lo.
inline double hold(double v, double lo, double hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// Gamma, contrast and brightness, in that order, on a scale 0..top with the
// given middle; brightness is added in units of `brightness_unit`.
double apply_tone(double x, double top, double middle, double brightness_unit, const GreySettings& s);

struct LinearTargets {
    std::array<double, 256> light{};      // 0..1 per palette index
    std::array<std::uint8_t, 256> flat{}; // the level without dithering
    std::array<double, 8> level_light{};  // 0 for level 0 up to 1 for level 7
};

// For settings already held to their bounds. Auto-levels reads the window's
// pixels (the surround left out).
LinearTargets make_linear_targets(const GreySettings& s, const Palette& palette, IndexWindow in,
                                  const SurroundMask* surround);

// Same promise as convert_to_greys.
void convert_linear(const LinearTargets& t, Dither dither, IndexWindow in, LevelWindow out,
                    const SurroundMask* surround);

// The same for a window of 8-bit sRGB colours, three bytes a pixel, row by
// row: each pixel's own light and level.
struct PixelTargets {
    std::array<double, greys_width * greys_height> light{};
    std::array<std::uint8_t, greys_width * greys_height> flat{};
    std::array<double, 8> level_light{};
};
PixelTargets make_pixel_targets(const GreySettings& s, const std::uint8_t* rgb, const SurroundMask* surround);
void convert_pixel_light(const PixelTargets& t, Dither dither, LevelWindow out, const SurroundMask* surround);

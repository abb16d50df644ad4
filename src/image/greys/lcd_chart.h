#pragma once
// A calibration chart for the calculator's LCD, as 128x64 levels: three
// bands, one for each fine mix of levels 0 and 7 in which 1/4, 1/2 or 3/4 of
// the pixels are level 7. In each band the mix runs across the top, the
// eight solid levels below it, their digits under them, the share at the
// left. On the calculator, the level that looks like a mix tells the LCD's
// gamma: a mix with share s of level 7 shows s of the range, level k shows
// (k/7)^G, so G = ln s / ln (k/7).
#include <array>
#include <cstdint>

inline constexpr int chart_width = 128, chart_height = 64;
inline constexpr int chart_band_height = 21;
inline constexpr int chart_label_width = 16; // the share's column
inline constexpr int chart_mix_rows = 8, chart_solid_rows = 8;
inline constexpr int chart_patch_width = 14; // eight levels in 112 columns

using ChartLevels = std::array<std::uint8_t, chart_width * chart_height>;

ChartLevels make_lcd_chart();

// The share of level 7 of band b (0..2): (b + 1) / 4.
inline constexpr double chart_share(int band) { return (band + 1) / 4.0; }

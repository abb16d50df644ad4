#pragma once
// The searching dither: levels chosen so that the window looks, on the LCD,
// as close to the picture as a search from error diffusion can get. The eye
// is modelled at three viewing distances, Gaussian blurs of sigma 0.5, 1 and
// 2 pixels, of the error in light weighted by how much L* changes with light
// there (dark greys count more). Each distance's error is weighted by the
// inverse of what the starting levels give it, so the search lowers all
// three together rather than trading the close view for the far one.
// Starting from the levels given, it tries at each pixel one level up or
// down (within the two levels around its target) and a swap with the neighbour right, below or diagonally below
// (those above and to the left have tried theirs), and takes the best
// change that lowers the error, pass after pass in reading order until a
// pass changes nothing or the passes allowed are spent. Each change is judged from a
// map of the blurred error kept up to date, so a try costs a few
// operations. All arithmetic is in integers: the same targets give the same
// levels on every machine and in WebAssembly.
#include <array>
#include <cstdint>

#include "image/greys/greys.h"

// A light as the search counts it: 0 for level 0's light, search_unit for level 7's.
inline constexpr int search_unit = 4096;
// Passes allowed when nothing else is asked: enough for the search to settle
// on photos (it usually does within this).
inline constexpr int search_passes = 12;

// Per pixel of the 128x64 window, row by row.
using SearchTargets = std::array<std::uint16_t, greys_width * greys_height>;

// The target light of each pixel held to 0..1 and counted in search_unit,
// rounded; the same for the eight levels' lights.
std::uint16_t search_light(double light);

// Improves `levels` (0..7 each, as error diffusion left them) towards
// `target`, where level k shows `level_light[k]` (0 for level 0 up to
// search_unit for 7, rising). Pixels marked in `fixed` keep their level and
// count no error. Returns the number of passes made.
int search_levels(const std::array<std::int32_t, 8>& level_light, const SearchTargets& target,
                  const SurroundMask* fixed, LevelWindow levels, int passes = search_passes);

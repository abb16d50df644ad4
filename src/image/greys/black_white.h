#pragma once
// Eight grey levels down to two, for the calculator's one-bit picture: each
// level of a 128x64 window becomes 0 (black) or 7 (white), by the dithering
// the user chose for the greys. Without dithering a level of 4 or more is
// white; error diffusion spreads each pixel's difference from its black or
// white (Floyd-Steinberg serpentine, Atkinson as it spreads) within the
// window; Bayer compares with the 8x8 matrix from the top left corner. The
// search's greys go to two by Floyd-Steinberg.
#include <array>
#include <cstddef>
#include <cstdint>

#include "image/greys/greys.h"

using BlackWhiteWindow = std::array<std::uint8_t, greys_width * greys_height>;

// Row r, column c of the levels is first[r * stride + c]; only the low 3 bits count.
BlackWhiteWindow reduce_to_black_and_white(const std::uint8_t* first, std::ptrdiff_t stride, Dither dither);

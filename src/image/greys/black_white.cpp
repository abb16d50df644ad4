#include "image/greys/black_white.h"

#include <algorithm>

namespace {

// Each rank 0..63 occurs once, so level 4 (512 against (2m + 1) * 7) turns white for m up to 36,
// 37 cells of 64; level 0 never does and level 7 always does.
constexpr int bayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

} // namespace

BlackWhiteWindow reduce_to_black_and_white(const std::uint8_t* first, std::ptrdiff_t stride, Dither asked) {
    // The search has already placed the greys; Floyd-Steinberg, where it
    // starts, takes them to two.
    const Dither dither = asked == Dither::search ? Dither::floyd_steinberg : asked;
    constexpr int w = greys_width, h = greys_height;
    BlackWhiteWindow out{};
    auto level = [&](int r, int c) { return first[r * stride + c] & 7; };
    if (dither == Dither::none || dither == Dither::bayer) {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                // Level k is white k/7 of the time; Bayer spreads that over the matrix.
                const bool white = dither == Dither::none
                                       ? level(r, c) >= 4
                                       : level(r, c) * 128 > (bayer8[r % 8][c % 8] * 2 + 1) * 7;
                out[static_cast<std::size_t>(r * w + c)] = white ? 7 : 0;
            }
        return out;
    }
    // Error in 1/16 of a level, on a row of the window plus the two below.
    std::array<std::array<int, w + 4>, 3> error{};
    for (int r = 0; r < h; ++r) {
        const bool leftwards = dither == Dither::floyd_steinberg && r % 2 == 1;
        for (int i = 0; i < w; ++i) {
            const int c = leftwards ? w - 1 - i : i;
            const int step = leftwards ? -1 : 1;
            const int wanted = level(r, c) * 16 + error[0][static_cast<std::size_t>(c + 2)];
            const int got = wanted >= 56 ? 112 : 0;
            out[static_cast<std::size_t>(r * w + c)] = got != 0 ? 7 : 0;
            const int e = wanted - got;
            auto spread = [&](int row, int dc, int share, int of) {
                const int at = c + dc * step + 2;
                if (r + row < h && at >= 2 && at < w + 2)
                    error[static_cast<std::size_t>(row)][static_cast<std::size_t>(at)] += e * share / of;
            };
            if (dither == Dither::floyd_steinberg) {
                spread(0, 1, 7, 16);
                spread(1, -1, 3, 16);
                spread(1, 0, 5, 16);
                spread(1, 1, 1, 16);
            } else {
                // Atkinson passes on 6/8 of the error, which keeps contrast.
                spread(0, 1, 1, 8);
                spread(0, 2, 1, 8);
                spread(1, -1, 1, 8);
                spread(1, 0, 1, 8);
                spread(1, 1, 1, 8);
                spread(2, 0, 1, 8);
            }
        }
        std::rotate(error.begin(), error.begin() + 1, error.end());
        error[2].fill(0);
    }
    return out;
}

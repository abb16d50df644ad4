#pragma once
// The dithers, one row each: the name --dither takes and prints, and how
// the row spreads what the nearest level misses (error diffusion by taps,
// the ordered matrix, or nothing). Both converters, the option and its
// message, the D key's cycle and the bounds read this table, so a new
// dither is its enum value and its row.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

enum class Dither : std::uint8_t { none, floyd_steinberg, atkinson, bayer, search };

// A share of a pixel's error to the pixel dx ahead (in the row's direction,
// which alternates) and dy rows down: weight / denominator of it.
struct DitherTap {
    int dx, dy, weight;
};

// search: Floyd-Steinberg's levels improved by a search for those that look
// closest on the LCD (search_dither.h).
enum class DitherKind : std::uint8_t { none, diffusion, ordered, search };

struct DitherRow {
    Dither dither;
    std::string_view name;
    DitherKind kind;
    std::array<DitherTap, 8> taps; // the first tap_count; in the order they are added
    int tap_count;
    int denominator;
};

inline constexpr DitherRow dither_table[] = {
    {Dither::none, "none", DitherKind::none, {}, 0, 1},
    // 7/16 ahead, 3/16 behind below, 5/16 below, 1/16 ahead below.
    {Dither::floyd_steinberg,
     "floyd-steinberg",
     DitherKind::diffusion,
     {{{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
     4,
     16},
    // 1/8 to each of two ahead, three below and one two rows down; the
    // other 2/8 are dropped on purpose, which keeps highlights and shadows clean.
    {Dither::atkinson,
     "atkinson",
     DitherKind::diffusion,
     {{{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}},
     6,
     8},
    // The 8x8 matrix below, laid from the window's top left corner.
    {Dither::bayer, "bayer", DitherKind::ordered, {}, 0, 64},
    // Floyd-Steinberg's levels, then changed while they come closer to the
    // picture as the eye sees the LCD from near and far.
    {Dither::search, "search", DitherKind::search, {}, 0, 1},
};
inline constexpr int dither_count = static_cast<int>(std::size(dither_table));

// Error diffusion reaches at most this far along a row and down.
inline constexpr int dither_reach_x = 2;
inline constexpr int dither_reach_y = 2;

constexpr bool dither_table_is_sound() {
    for (int i = 0; i < dither_count; ++i) {
        const DitherRow& row = dither_table[i];
        if (static_cast<int>(row.dither) != i || row.denominator <= 0) return false;
        int sum = 0;
        for (int t = 0; t < row.tap_count; ++t) {
            const DitherTap& tap = row.taps[static_cast<std::size_t>(t)];
            if (tap.dx < -dither_reach_x || tap.dx > dither_reach_x || tap.dy < 0 ||
                tap.dy > dither_reach_y || (tap.dy == 0 && tap.dx <= 0) || tap.weight <= 0)
                return false;
            sum += tap.weight;
        }
        // No more than the whole error passed on, so the levels stay 0..7.
        if (sum > row.denominator) return false;
    }
    return true;
}
static_assert(dither_table_is_sound());

// The row of a dither; `none`'s for a value outside the table.
constexpr const DitherRow& dither_row(Dither dither) {
    const auto i = static_cast<int>(dither);
    return i < dither_count ? dither_table[i] : dither_table[0];
}

// The classic 8x8 ordered-dither index matrix.
inline constexpr std::uint8_t bayer_index[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

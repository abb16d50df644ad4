/*
 * Paints the whole array level 7, then lays each band's mix, solid patches and labels over it, so
 * whatever no step touches stays light. Bands start at rows 0, 21 and 42 and fill 8 + 8 + 5 rows
 * each, which leaves row 63 blank.
 */
#include "image/greys/lcd_chart.h"

namespace {

// 3x5 glyphs, bit 2 leftmost: the digits, then '/'.
constexpr std::uint8_t glyphs[11][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {1, 1, 2, 4, 4},
};

void draw_glyph(ChartLevels& chart, int x, int y, char ch, std::uint8_t level) {
    // '/' comes just before '0' in ASCII, so the subtraction would give -1; it takes the last
    // glyph instead.
    const int g = ch == '/' ? 10 : ch - '0';
    if (g < 0 || g > 10) return;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
            if (glyphs[g][r] & (4 >> c)) {
                const int px = x + c, py = y + r;
                // Checked per pixel: without the test on px, a glyph over the right edge would
                // wrap into the next row.
                if (px >= 0 && px < chart_width && py >= 0 && py < chart_height)
                    chart[py * chart_width + px] = level;
            }
}

// Whether pixel x, y of a mix with `quarters` quarters of level 7 is level 7.
bool mix_is_light(int quarters, int x, int y) {
    // Each 2 x 2 block gets one light pixel, a diagonal pair, or all but the odd-odd one.
    switch (quarters) {
    case 1: return x % 2 == 0 && y % 2 == 0;
    case 2: return (x + y) % 2 == 0;
    default: return !(x % 2 == 1 && y % 2 == 1);
    }
}

} // namespace

ChartLevels make_lcd_chart() {
    ChartLevels chart;
    chart.fill(7); // labels in level 0 on level 7
    for (int band = 0; band < 3; ++band) {
        const int top = band * chart_band_height;
        for (int y = top; y < top + chart_mix_rows; ++y)
            for (int x = chart_label_width; x < chart_width; ++x)
                chart[y * chart_width + x] = mix_is_light(band + 1, x, y) ? 7 : 0;
        // Column 16 gives level 0, column 30 level 1, and column 127 gives 111 / 14 = 7, the last.
        for (int y = top + chart_mix_rows; y < top + chart_mix_rows + chart_solid_rows; ++y)
            for (int x = chart_label_width; x < chart_width; ++x)
                chart[y * chart_width + x] =
                    static_cast<std::uint8_t>((x - chart_label_width) / chart_patch_width);
        const int digits = top + chart_mix_rows + chart_solid_rows;
        // An offset of 5 centres a 3-wide digit in its 14 columns.
        for (int k = 0; k < 8; ++k)
            draw_glyph(chart, chart_label_width + k * chart_patch_width + 5, digits,
                       static_cast<char>('0' + k), 0);
        const char* const label = band == 0 ? "1/4" : band == 1 ? "1/2" : "3/4";
        for (int i = 0; i < 3; ++i) draw_glyph(chart, 2 + 4 * i, top + 5, label[i], 0);
    }
    return chart;
}

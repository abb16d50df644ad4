/*
 * Turns a window of grey levels into packed row-major bytes, one table lookup a pixel: the fixed
 * greys for one channel, or the LCD model's colours for three.
 */
#include "outputs/preview_pixels.h"

#include <array>

#include "image/greys/lcd_model.h"
#include "image/image.h"

namespace {

// The preview's greys: 8 * level, but level 7 is full white.
constexpr std::array<std::uint8_t, 8> grey_levels{0, 8, 16, 24, 32, 40, 48, 63};

} // namespace

PreviewPixels preview_pixels(const GreyWindow& window, bool lcd_look, double lcd_gamma) {
    PreviewPixels pixels;
    pixels.channels = lcd_look ? 3 : 1;
    // 8192 bytes for greys, 24576 for colours; the loops fill exactly this many through `at`.
    pixels.bytes.resize(static_cast<std::size_t>(grey_window_width) * grey_window_height * pixels.channels);
    const LcdModel model = make_lcd_model(lcd_look ? lcd_gamma : 1.0);
    std::size_t at = 0;
    for (int r = 0; r < grey_window_height; ++r)
        for (int c = 0; c < grey_window_width; ++c) {
            // Rows lie `stride` apart in the source, which may be more than the width. The mask
            // keeps the level inside the tables' 8 entries.
            const int level = window.first[r * window.stride + c] & 7;
            if (!lcd_look) {
                pixels.bytes[at++] = dac_to_8bit(grey_levels[level]);
                continue;
            }
            for (int k = 0; k < 3; ++k) pixels.bytes[at++] = model.srgb[level][k];
        }
    return pixels;
}

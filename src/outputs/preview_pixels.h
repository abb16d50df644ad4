#pragma once
// The 128x64 levels as the preview PNG paints them: in the preview's greys
// (levels 0, 8, .. 48, 63 of 63, one byte a pixel) or in the LCD model's
// colours (three bytes a pixel, as the model rounds them). The one drawing
// behind --preview, --show's PNG, a batch's previews and its contact sheet.
#include <cstdint>
#include <vector>

#include "calcfile/ti85.h"

struct PreviewPixels {
    int channels = 1;                // 1 grey, 3 RGB
    std::vector<std::uint8_t> bytes; // 128 * 64 * channels, row-major
};

PreviewPixels preview_pixels(const GreyWindow& window, bool lcd_look, double lcd_gamma);

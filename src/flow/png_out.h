#pragma once
// PNG files of what the program shows: the preview and screenshots.
#include <cstdint>
#include <string>

#include "image/image.h"

// Writes `height` rows of `width` pixels of `channels` bytes (1 grey, 3 RGB).
// On failure returns false with a reason and leaves no partial file.
bool write_png(const std::string& path, int width, int height, int channels,
               const std::uint8_t* pixels, std::string& error);

// 8-bit value of a 6-bit DAC level, as the display shows it.
inline std::uint8_t dac_to_8bit(std::uint8_t level) {
    return static_cast<std::uint8_t>(((level & 63) * 255 + 31) / 63);
}

// A 320x200 frame of palette indices as an RGB PNG, each pixel `scale` times.
bool write_frame_png(const std::string& path, const std::uint8_t* frame, const Palette& palette,
                     int scale, std::string& error);

// The frame on the display as DIR/NAME, at twice its size; nothing when DIR
// is empty. A failure is reported on standard error and does not end the run.
void save_screenshot(const std::string& dir, const char* name, const Palette& palette);

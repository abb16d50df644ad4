#pragma once
// Point-sampled, fixed-point scaled drawing of an Image.
#include <cstdint>

#include "image/image.h"

// Signed 32-bit, 16 fraction bits: 0x10000 is 1.0.
using Fixed16 = std::int32_t;

void draw_image_scaled(const Image& image, std::int16_t screen_x, std::int16_t screen_y,
                       Fixed16 zoom_x, Fixed16 zoom_y);

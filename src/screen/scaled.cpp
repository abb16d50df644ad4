#include "screen/scaled.h"
void draw_image_scaled(const Image&, std::int16_t, std::int16_t, Fixed16, Fixed16) {}

#pragma once
// Filled (clamped) and outlined (refused when off-screen) rectangles.
#include <cstdint>

void fill_box(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
              std::uint16_t colour);
void draw_box(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2,
              std::uint16_t colour);

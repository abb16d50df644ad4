#pragma once
// Rectangles drawn into the screen buffer, by two inclusive corners in any
// order and a colour whose low byte is the palette index. fill_box pulls
// corners past the right or bottom edge onto it (a negative coordinate
// arrives as a large unsigned one and is pulled there too); draw_box draws
// nothing unless all four corners lie on the screen. Neither writes outside
// the screen buffer, and both do nothing before a buffer is open.
#include <cstdint>

void fill_box(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint16_t colour);
void draw_box(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint16_t colour);

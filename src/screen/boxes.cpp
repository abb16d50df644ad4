#include "screen/boxes.h"
void fill_box(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {}
void draw_box(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {}

#include "screen/boxes.h"

#include <cstring>
#include <utility>

#include "screen/screen.h"

namespace {

constexpr std::uint16_t last_column = screen_width - 1; // 319
constexpr std::uint16_t last_row = screen_height - 1;   // 199

} // namespace

// Coordinates are unsigned: a negative one from the caller arrives as
// 65,536 + n and is pulled to the right or bottom edge, never the left or top.
void fill_box(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint16_t colour) {
    std::uint8_t* const screen = draw_target;
    if (screen == nullptr) return;
    if (x1 > last_column) x1 = last_column;
    if (y1 > last_row) y1 = last_row;
    if (x2 > last_column) x2 = last_column;
    if (y2 > last_row) y2 = last_row;
    // The swap comes after the clamp, so (-1, 0)-(10, 5) fills 10..319.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const std::size_t width = x2 - x1 + 1u;
    const auto value = static_cast<unsigned char>(colour & 0xFF);
    for (unsigned y = y1; y <= y2; ++y) std::memset(screen + y * screen_width + x1, value, width);
}

// An outline with any corner off the screen is refused, not clipped.
void draw_box(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2, std::uint16_t colour) {
    std::uint8_t* const screen = draw_target;
    if (screen == nullptr) return;
    if (x1 > last_column || x2 > last_column || y1 > last_row || y2 > last_row) return;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const std::size_t width = x2 - x1 + 1u;
    const auto value = static_cast<std::uint8_t>(colour & 0xFF);

    // Corners belong to the top and bottom edges; the sides fill the rows
    // between, so each pixel is written once.
    std::memset(screen + y1 * screen_width + x1, value, width);
    if (y1 == y2) return;
    std::memset(screen + y2 * screen_width + x1, value, width);
    for (unsigned y = y1 + 1u; y < y2; ++y) screen[y * screen_width + x1] = value;
    if (x1 == x2) return;
    for (unsigned y = y1 + 1u; y < y2; ++y) screen[y * screen_width + x2] = value;
}

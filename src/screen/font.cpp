#include "screen/font.h"
Font font_8x8, font_8x14, font_8x16;
const std::uint8_t* get_rom_font(int) { return nullptr; }
void load_rom_fonts() {}
void draw_text(std::int16_t, std::int16_t, const char*, std::uint8_t, const Font&) {}

#pragma once
// Character sets in the VGA ROM layout (8 pixels wide, bit 7 leftmost, one
// byte per row) and text drawn with them.
#include <cstdint>

struct Font {
    const std::uint8_t* glyphs = nullptr; // glyph k at glyphs + k * height
    std::int16_t height = 0;
};

extern Font font_8x8;  // codes 0..127
extern Font font_8x14; // codes 0..255
extern Font font_8x16; // codes 0..255

// Selector as the video BIOS numbers its sets: 3 = 8x8, 2 = 8x14, 6 = 8x16.
const std::uint8_t* get_rom_font(int selector);
void load_rom_fonts();
// Draws the set bits of each glyph in `colour`; clear bits leave pixels as
// they were. Pixels that would fall outside the screen buffer are skipped.
void draw_text(std::int16_t x, std::int16_t y, const char* text, std::uint8_t colour, const Font& font);

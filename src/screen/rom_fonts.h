#pragma once
// Character sets in the VGA ROM layout, code page 437 order: glyph k starts
// at k * rows, one byte per row, bit 7 the leftmost of 8 pixels. Generated
// into rom_fonts.cpp by tools/make_fonts.py.
#include <cstdint>

inline constexpr int rom_8x8_codes = 128; // the ROM 8x8 set stops at code 127
inline constexpr int rom_8x14_codes = 256;
inline constexpr int rom_8x16_codes = 256;

extern const std::uint8_t rom_font_8x8[8 * rom_8x8_codes];
extern const std::uint8_t rom_font_8x14[14 * rom_8x14_codes];
extern const std::uint8_t rom_font_8x16[16 * rom_8x16_codes];

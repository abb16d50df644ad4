#include "screen/font.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "screen/rom_fonts.h"
#include "screen/screen.h"

Font font_8x8, font_8x14, font_8x16;

// There is no video BIOS to ask, so the sets are compiled in, numbered as
// the BIOS numbers them.
const std::uint8_t* get_rom_font(int selector) {
    switch (selector) {
    case 3: return rom_font_8x8;
    case 2: return rom_font_8x14;
    case 6: return rom_font_8x16;
    default: return nullptr;
    }
}

void load_rom_fonts() {
    font_8x8.height = 8;
    font_8x8.glyphs = get_rom_font(3);
    font_8x14.height = 14;
    font_8x14.glyphs = get_rom_font(2);
    font_8x16.height = 16;
    font_8x16.glyphs = get_rom_font(6);
}

namespace {

// A glyph row as eight byte masks in screen order (0xFF where the bit is
// set, bit 7 first), so a cell wholly on the screen takes a row in one
// masked write of eight bytes rather than a test and a store per pixel: the
// captions are drawn every frame, and under the fuzzer's coverage each
// pixel's branch counted.
constexpr std::array<std::uint64_t, 256> row_masks = [] {
    std::array<std::uint64_t, 256> masks{};
    for (unsigned bits = 0; bits < 256; ++bits)
        for (unsigned k = 0; k < 8; ++k)
            if (bits & (0x80u >> k)) {
                const unsigned byte = std::endian::native == std::endian::little ? k : 7 - k;
                masks[bits] |= std::uint64_t{0xFF} << (8 * byte);
            }
    return masks;
}();

} // namespace

void draw_text(std::int16_t x, std::int16_t y, const char* text, std::uint8_t colour, const Font& font) {
    std::uint8_t* const screen = draw_target;
    if (screen == nullptr || text == nullptr || font.glyphs == nullptr || font.height <= 0) return;
    const int rows = font.height;
    // The 8-row ROM set holds codes 0..127 only; past it lies other ROM data.
    const int codes = rows == 8 ? rom_8x8_codes : 256;

    // Rows of the cell that land on the screen; the same for every character.
    const int first_row = y < 0 ? -y : 0;
    const int last_row = std::min(rows, screen_height - y); // exclusive
    if (first_row >= last_row) return;

    // Cells advance by 8 columns; once a cell starts past the right edge no
    // later one can show, which also bounds the work for long strings.
    for (int cell_x = x; *text != '\0' && cell_x < screen_width; ++text, cell_x += 8) {
        const int code = static_cast<unsigned char>(*text);
        if (code >= codes || cell_x <= -8) continue;
        const std::uint8_t* glyph = font.glyphs + code * rows;
        if (cell_x >= 0 && cell_x <= screen_width - 8) {
            const std::uint64_t ink = std::uint64_t{colour} * 0x0101010101010101u;
            for (int row = first_row; row < last_row; ++row) {
                const std::uint64_t mask = row_masks[glyph[row]];
                std::uint8_t* at = screen + (y + row) * screen_width + cell_x;
                std::uint64_t cell;
                std::memcpy(&cell, at, 8);
                cell = (cell & ~mask) | (ink & mask);
                std::memcpy(at, &cell, 8);
            }
            continue;
        }
        // Bit 7 is the leftmost pixel; mask off the bits that fall outside.
        unsigned visible = 0xFF;
        if (cell_x < 0) visible &= 0xFFu >> -cell_x;
        if (cell_x > screen_width - 8) visible &= (0xFFu << (cell_x - (screen_width - 8))) & 0xFF;
        for (int row = first_row; row < last_row; ++row) {
            unsigned bits = glyph[row] & visible;
            // An index, not a pointer: the cell may start left of the buffer.
            const int start = (y + row) * screen_width + cell_x;
            for (int bit = 0; bits != 0; ++bit, bits = (bits << 1) & 0xFF) {
                if (bits & 0x80) screen[start + bit] = colour;
            }
        }
    }
}

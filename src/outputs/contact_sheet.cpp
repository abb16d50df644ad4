/*
 * Paints a batch's previews into one RGB buffer, encodes that as PNG and hands the bytes to
 * replace_file. Drawing works out the sheet's width and height from the picture count and returns
 * them through its reference parameters, so it has to run before encoding. Each cell gets its
 * preview first, then two labels, which are shortened beforehand because draw_label does no
 * clipping.
 */
#include "outputs/contact_sheet.h"

#include <algorithm>

#include "image/encode/png_encode.h"
#include "outputs/preview_pixels.h"
#include "screen/rom_fonts.h"

namespace {

// The LCD look's bezel (DAC 10,11,12) behind the cells, and white text.
constexpr std::uint8_t background[3] = {40, 44, 48};
constexpr std::uint8_t ink[3] = {255, 255, 255};
constexpr int label_chars = sheet_cell_width / 8;

std::string label_text(const std::string& text) {
    std::string shown;
    for (char c : text) {
        // One '?' a UTF-8 character: its continuation bytes add none.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;
        shown += c >= 0x20 && c < 0x7F ? c : '?';
    }
    // With 144-pixel cells and 8-pixel glyphs, 18 characters fit; a label of 20 becomes its first
    // 17 and '~'. Cutting by bytes cannot split a character, since shown holds only ASCII by now.
    if (shown.size() > static_cast<std::size_t>(label_chars)) shown = shown.substr(0, label_chars - 1) + "~";
    return shown;
}

void draw_label(std::vector<std::uint8_t>& rgb, int width, int x, int y, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto code = static_cast<unsigned char>(text[i]) & 0x7F;
        for (int row = 0; row < 8; ++row) {
            // A glyph is eight bytes, one per row, with the top bit leftmost; clear bits leave the
            // background showing.
            const std::uint8_t bits = rom_font_8x8[code * 8 + row];
            for (int bit = 0; bit < 8; ++bit) {
                if ((bits & (0x80 >> bit)) == 0) continue;
                const std::size_t at =
                    (static_cast<std::size_t>(y + row) * width + x + static_cast<int>(i) * 8 + bit) * 3;
                std::copy(ink, ink + 3, rgb.begin() + static_cast<std::ptrdiff_t>(at));
            }
        }
    }
}

} // namespace

std::vector<std::uint8_t> draw_contact_sheet(const std::vector<SheetPicture>& pictures, bool lcd_look,
                                             double lcd_gamma, int& width, int& height) {
    const int count = static_cast<int>(pictures.size());
    const int columns = std::clamp(count, 1, sheet_columns);
    // Rounds up: 5 pictures give 4 columns and (5 + 3) / 4 = 2 rows, a 576 by 200 sheet; an empty
    // list still gives one 144 by 100 cell.
    const int rows = std::max(1, (count + sheet_columns - 1) / sheet_columns);
    width = columns * sheet_cell_width;
    height = rows * sheet_cell_height;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = background[i % 3];
    for (int n = 0; n < count; ++n) {
        const SheetPicture& picture = pictures[static_cast<std::size_t>(n)];
        const int left = (n % sheet_columns) * sheet_cell_width,
                  top = (n / sheet_columns) * sheet_cell_height;
        const PreviewPixels pixels =
            preview_pixels({picture.levels.data(), grey_window_width}, lcd_look, lcd_gamma);
        for (int r = 0; r < grey_window_height; ++r)
            for (int c = 0; c < grey_window_width; ++c) {
                const std::size_t from =
                    (static_cast<std::size_t>(r) * grey_window_width + c) * pixels.channels;
                const std::size_t to =
                    (static_cast<std::size_t>(top + sheet_margin + r) * width + left + sheet_margin + c) * 3;
                // A one-channel preview repeats its single byte as red, green and blue.
                for (int k = 0; k < 3; ++k) rgb[to + k] = pixels.bytes[from + (pixels.channels == 3 ? k : 0)];
            }
        // The first label starts 78 pixels down the cell and the second ends at 96, inside the
        // cell's 100.
        const int label_top = top + sheet_margin + grey_window_height + 6;
        draw_label(rgb, width, left, label_top, label_text(picture.file_label));
        draw_label(rgb, width, left, label_top + 10, label_text("-> " + picture.variable_name));
    }
    return rgb;
}

WriteResult write_contact_sheet(const std::string& path, const std::vector<SheetPicture>& pictures,
                                bool lcd_look, double lcd_gamma) {
    int width = 0, height = 0;
    const std::vector<std::uint8_t> rgb = draw_contact_sheet(pictures, lcd_look, lcd_gamma, width, height);
    const Result<std::vector<std::uint8_t>> png = encode_png(width, height, 3, rgb.data());
    // When encoding fails, replace_file is not reached, so nothing is written to path.
    if (!png) return {WriteStatus::failed, png.reason};
    return replace_file(path, png.value);
}

#pragma once
// One PNG of a batch's pictures, to see them all at once: each picture's
// 128x64 preview exactly as its own preview PNG paints it (preview_pixels),
// in rows of up to four, with its file's name and its variable name in the
// 8x8 ROM font below it. A character a label cannot show (outside printable
// ASCII) is shown as '?'; a label too long for its cell ends in '~'.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calcfile/ti85.h"
#include "platform/replace_file.h"

struct SheetPicture {
    std::array<std::uint8_t, grey_window_width * grey_window_height> levels{}; // row-major, 0..7
    std::string file_label;                                                    // the picture's file name
    std::string variable_name;
};

inline constexpr int sheet_columns = 4;
inline constexpr int sheet_cell_width = 144;  // the preview and 8 pixels each side
inline constexpr int sheet_cell_height = 100; // margin, preview, two label rows
inline constexpr int sheet_margin = 8;        // from a cell's corner to its preview

// The sheet's RGB pixels, its width and height (one cell when there is no
// picture).
std::vector<std::uint8_t> draw_contact_sheet(const std::vector<SheetPicture>& pictures, bool lcd_look,
                                             double lcd_gamma, int& width, int& height);

// The sheet as a PNG file at `path`, replaced whole.
WriteResult write_contact_sheet(const std::string& path, const std::vector<SheetPicture>& pictures,
                                bool lcd_look, double lcd_gamma);

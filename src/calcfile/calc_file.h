#pragma once
// The four calculator files a picture can become, in one shape: the TI-85
// and TI-86 string files (.85S, .86S: the 128x64 eight-grey picture as three
// complemented bit planes) and PIC files (.85i, .86i: the calculator's own
// picture variable, 128x63 in one bit, shown with no viewer program). The
// encoders give the file's bytes in memory (writing them is replace_file's
// job); the reader accepts a file only when every field is as an encoder
// writes it (the header's free comment aside), so what it gives encodes
// back to the same bytes, and it keeps the variable's own bytes for a
// transfer. Every read is bounds-checked against the given size.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "calcfile/ti85.h"

enum class Calculator : std::uint8_t { ti85, ti86 };
enum class CalcKind : std::uint8_t { string85, pic85, string86, pic86 };

inline constexpr int pic_width = 128;
inline constexpr int pic_height = 63; // the screen's 64th row is not in a PIC

Calculator calculator_of(CalcKind kind);
bool is_pic(CalcKind kind);
// ".85S", ".85i", ".86S" or ".86i", as the calculator's link software names them.
const char* extension_of(CalcKind kind);
// The kind an extension names, ignoring ASCII case (".85s" is a string);
// nothing for any other extension.
std::optional<CalcKind> kind_of_extension(const std::string& extension);
// The kind of the file at `path` by the end of its name.
std::optional<CalcKind> kind_of_path(const std::string& path);
// "TI-85" or "TI-86".
const char* calculator_name(Calculator model);

// The whole file for the 128x64 window of levels 0..7 under the name's
// first 8 bytes. A string holds the levels as they are; a PIC holds rows 0
// to 62, a pixel dark where its level is below 4 (the levels are meant to be
// black and white already: see reduce_to_black_and_white in image/greys).
std::vector<std::uint8_t> encode_calc_file(CalcKind kind, const std::string& variable_name,
                                           const GreyWindow& window);
std::size_t encoded_calc_size(CalcKind kind, const std::string& variable_name);

enum class CalcReadStatus {
    ok,
    cannot_open, // open or read failed, or not a regular file
    too_large,   // larger than any such file can be
    not_calc,    // no TI-85 or TI-86 signature
    truncated,   // shorter than its header and lengths say
    bad_checksum,
    bad_entry,   // an entry whose fields disagree, or more than one variable
    not_picture, // a sound variable, but not a picture of ours
};

struct CalcFile {
    CalcKind kind = CalcKind::string85;
    std::string variable_name;      // 0..8 bytes, as stored (a TI-86 name without its padding)
    std::uint8_t type = 0;          // the variable's type byte
    std::vector<std::uint8_t> data; // the variable's data, as the link sends it
    // The picture, row-major, 0..7; a PIC's missing 64th row is white.
    std::array<std::uint8_t, grey_window_width * grey_window_height> levels{};
    GreyWindow window() const { return {levels.data(), grey_window_width}; }
};

struct CalcReadResult : Outcome<CalcReadStatus> {
    CalcFile file;
    std::string warning; // one line, possibly set on success (a variable without a name)
};

// Checks and decodes `size` bytes at `bytes`, whichever of the four kinds
// they are (the signature and the type say; the name of the file does not).
CalcReadResult decode_calc_file(const std::uint8_t* bytes, std::size_t size);
// The same for the file at `path`, read through the one file reader.
CalcReadResult read_calc_file(const std::string& path);

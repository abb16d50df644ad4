#pragma once
// The TI-85 string variable file (.85S) that holds a 128x64 eight-grey
// picture as three complemented bit planes: the encoder, bytes in memory.
// Writing the bytes to a file is replace_file's job.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int grey_window_width = 128;
inline constexpr int grey_window_height = 64;

// 64 rows of 128 grey levels (0 black .. 7 white; only the low 3 bits count),
// read in place: row r, column c is first[r * stride + c].
struct GreyWindow {
    const std::uint8_t* first;
    std::ptrdiff_t stride;
};

// The whole file, 3141 + n bytes for an n-byte name: signature, comment, one
// string entry (the name's first 8 bytes, unchanged), the 2-byte prefix
// 00 7F, the planes of weight 4, 2 and 1 (a bit is set where the level's bit
// of that weight is clear), and the 16-bit sum of the data section.
// The size of that file: 3141 + the name's length (at most 8).
std::size_t encoded_85s_size(const std::string& variable_name);

std::vector<std::uint8_t> encode_85s(const std::string& variable_name, const GreyWindow& grey_window);

#pragma once
// The layout of a .85S file holding one 128x64 eight-grey picture, in one
// place for the encoder and the reader: where each field lies and how long
// it is. Numbers in the file are 16-bit, least significant byte first.
#include <cstddef>
#include <cstdint>

#include "calcfile/ti85.h"

namespace ti85_layout {

// "**TI85**" and the three bytes that follow it on every TI-85 file.
inline constexpr std::uint8_t signature[11] = {'*', '*', 'T', 'I', '8', '5', '*', '*', 0x1A, 0x0C, 0x00};
inline constexpr std::size_t comment_start = 11;
inline constexpr std::size_t comment_length = 42;
inline constexpr std::size_t data_length_at = 53;
inline constexpr std::size_t data_start = 55;
inline constexpr std::size_t checksum_length = 2;
inline constexpr std::size_t header_and_checksum = data_start + checksum_length;
// An entry starts with its header length word, its data length word, its
// type and its name length.
inline constexpr std::size_t entry_fixed_bytes = 6;
// The calculator allows variable names of at most 8 characters.
inline constexpr std::size_t max_name_length = 8;
inline constexpr std::uint8_t string_type = 0x0C;
// The string starts with 00 7F, then the planes of weight 4, 2 and 1.
inline constexpr std::uint8_t prefix[2] = {0x00, 0x7F};
inline constexpr std::size_t plane_bytes = grey_window_width / 8 * grey_window_height;
inline constexpr std::size_t picture_string_length = sizeof prefix + 3 * plane_bytes;
// The string's length word and content, as the entry's data.
inline constexpr std::size_t picture_data_length = 2 + picture_string_length;
// Everything but the name: header, entry's fixed part, its second data
// length word, the data and the checksum.
inline constexpr std::size_t fixed_file_size =
    data_start + entry_fixed_bytes + 2 + picture_data_length + checksum_length;
static_assert(fixed_file_size == 3141);
// The largest file any TI-85 variable file can be: header, a data section of
// 65,535 bytes (its length is a 16-bit word) and the checksum.
inline constexpr std::size_t max_file_size = data_start + 65535 + checksum_length;

} // namespace ti85_layout

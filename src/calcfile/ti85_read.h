#pragma once
// Reading a .85S picture file back: the checks and the decoder, the inverse
// of encode_85s. A file is accepted only when every field is as the encoder
// writes it (the header's free comment aside), so the levels and name it
// gives encode back to the same bytes. Every read is bounds-checked against
// the given size; a refusal carries one line saying what is wrong, and the
// picture is left untouched.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base/result.h"
#include "calcfile/ti85.h"
#include "calcfile/ti85_layout.h"

inline constexpr std::size_t max_85s_file_size = ti85_layout::max_file_size;

struct Ti85Picture {
    std::string variable_name; // 0..8 bytes, as stored
    std::string comment;       // the header's 42 bytes, as stored (not checked)
    std::array<std::uint8_t, grey_window_width * grey_window_height> levels{}; // row-major, 0..7

    GreyWindow window() const { return {levels.data(), grey_window_width}; }
};

// One value per check, in the order they are made (overrun twice: for the
// entry's header before the two lengths are compared, for its data after).
enum class Ti85ReadStatus {
    ok,
    cannot_open,       // open, stat or read failed, or not a regular file
    too_large,         // larger than any TI-85 file can be
    not_ti85,          // empty, or no **TI85** signature
    bad_signature,     // **TI85** not followed by 1A 0C 00
    truncated,         // shorter than the header and checksum
    bad_length,        // the data length word disagrees with the file size
    bad_checksum,      // the checksum is not the 16-bit sum of the data section
    no_variable,       // the data section is too short for a variable's header
    not_string,        // a variable of another type
    bad_name,          // name length over 8
    bad_header_length, // the entry's header length word disagrees with the name length
    overrun,           // the variable runs past the end of the data section
    lengths_differ,    // the variable's two data length words differ
    several_variables, // more data after the first variable
    bad_string_length, // the string's length word disagrees with the variable's length
    not_picture,       // a sound TI-85 string, but not of our picture layout
};

struct Ti85ReadResult : Outcome<Ti85ReadStatus> {
    Ti85ReadResult() = default;
    Ti85ReadResult(Outcome<Ti85ReadStatus> outcome) : Outcome(std::move(outcome)) {}
    std::string warning; // one line, possibly set on success (a variable without a name)
};

// Checks and decodes `size` bytes at `bytes`; fills `picture` only on success.
Ti85ReadResult decode_85s(const std::uint8_t* bytes, std::size_t size, Ti85Picture& picture);

// The same for the file at `path`. Only a regular file is read (a FIFO or
// device is refused without blocking), and a file larger than
// max_85s_file_size is refused before anything is read. An open or read
// failure carries the system's error text.
Ti85ReadResult read_85s_file(const std::string& path, Ti85Picture& picture);

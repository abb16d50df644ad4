#pragma once
// Writer of TI-85 string variable files (.85S) holding a 128x64 eight-grey
// picture as three complemented bit planes.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int grey_window_width = 128;
inline constexpr int grey_window_height = 64;

// 64 rows of 128 grey levels (0 black .. 7 white; only the low 3 bits count),
// read in place: row r, column c is first[r * stride + c].
struct GreyWindow {
    const std::uint8_t* first;
    std::ptrdiff_t stride;
};

// The capture window of a 320-byte-stride screen buffer: columns 97..224,
// rows 69..132.
GreyWindow screen_grey_window(const std::uint8_t* screen);

enum WriteStatus : int {
    write_ok = 0,
    write_cannot_open = 1, // nothing was created or changed
    write_failed = 2,      // failed after the open; any old file is left as it was
};

struct WriteResult {
    WriteStatus status;
    std::string reason; // empty on success
};

WriteResult write_85s(const std::string& path, const std::string& variable_name,
                      const GreyWindow& grey_window);

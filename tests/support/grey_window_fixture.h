#pragma once
// A plain 128x64 grey window for the .85S writer tests, and the layout
// offsets of the file they check against.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calcfile/ti85.h"

namespace test {

struct GreyPixels {
    std::vector<std::uint8_t> level = std::vector<std::uint8_t>(grey_window_width * grey_window_height, 7);

    explicit GreyPixels(std::uint8_t fill = 7) { level.assign(level.size(), fill); }
    std::uint8_t& at(int row, int column) {
        return level[static_cast<std::size_t>(row * grey_window_width + column)];
    }
    GreyWindow window() const { return {level.data(), grey_window_width}; }
};

inline std::size_t file_size_85s(std::size_t name_length) { return 3141 + name_length; }
// First byte of the plane of weight 4, 2 or 1.
inline std::size_t plane_offset(unsigned weight, std::size_t name_length) {
    const std::size_t index = weight == 4 ? 0 : weight == 2 ? 1 : 2;
    return 67 + name_length + index * 1024;
}

} // namespace test

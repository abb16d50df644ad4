/*
 * Builds the file image in memory from front to back: the header with a zero length word, one
 * string entry, three bit planes and a closing sum. Bytes are appended in file order, and the
 * length word is patched once the planes are in, when the buffer's size gives its value.
 * encode_85s forwards to this builder, while encoded_85s_size computes the same size without
 * building, so both must cut the name alike.
 */
#include "calcfile/ti85.h"

#include <algorithm>

#include "calcfile/ti85_layout.h"

namespace {

using namespace ti85_layout;

constexpr char comment[] = "Machine code stored as a string.       ZS4";
static_assert(sizeof comment - 1 == comment_length, "the header's comment field is 42 bytes");

constexpr std::size_t data_section_start = data_start;
// Length word and content (prefix + three planes) of the string variable.
constexpr std::uint16_t string_length = picture_string_length;
constexpr std::uint16_t variable_data_length = picture_data_length;

void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The whole file, 3141 + n bytes for an n-byte name.
std::vector<std::uint8_t> build_85s(const std::string& variable_name, const GreyWindow& window) {
    const std::size_t n = std::min(variable_name.size(), max_name_length);
    std::vector<std::uint8_t> out;
    out.reserve(data_section_start + 4 + n + 4 + variable_data_length + 2);
    out.insert(out.end(), std::begin(signature), std::end(signature));
    out.insert(out.end(), comment, comment + comment_length);
    put16(out, 0); // data section length, filled in below

    // Counts the bytes between this word and the second data length: the data length word, type,
    // name length byte and name, so a 3-byte name gives 7.
    put16(out, static_cast<unsigned>(n + 4));
    put16(out, variable_data_length);
    out.push_back(string_type);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), variable_name.begin(), variable_name.begin() + static_cast<std::ptrdiff_t>(n));
    put16(out, variable_data_length);
    put16(out, string_length);
    out.insert(out.end(), std::begin(prefix), std::end(prefix));

    // The calculator shows a set bit as a dark pixel, so each plane holds the
    // complement of its bit of the grey level (7 is white).
    for (unsigned weight : {4u, 2u, 1u}) {
        for (int r = 0; r < grey_window_height; ++r) {
            const std::uint8_t* row = window.first + r * window.stride;
            for (int group = 0; group < grey_window_width; group += 8) {
                std::uint8_t byte = 0;
                // The leftmost pixel takes the top bit. Level 5 (binary 101) lacks only weight 2,
                // so it sets its bit in the second plane alone; level 0 sets it in all three.
                for (int j = 0; j < 8; ++j)
                    if ((row[group + j] & weight) == 0) byte |= static_cast<std::uint8_t>(0x80u >> j);
                out.push_back(byte);
            }
        }
    }

    // Taken before the sum is appended, because the length leaves the checksum out: 3084 + n here.
    const std::size_t data_length = out.size() - data_section_start;
    out[data_length_at] = static_cast<std::uint8_t>(data_length & 0xFF);
    out[data_length_at + 1] = static_cast<std::uint8_t>((data_length >> 8) & 0xFF);
    std::uint16_t sum = 0;
    for (std::size_t i = data_section_start; i < out.size(); ++i)
        sum = static_cast<std::uint16_t>(sum + out[i]);
    put16(out, sum);
    return out;
}

} // namespace

std::size_t encoded_85s_size(const std::string& variable_name) {
    return fixed_file_size + std::min(variable_name.size(), max_name_length);
}

std::vector<std::uint8_t> encode_85s(const std::string& variable_name, const GreyWindow& grey_window) {
    return build_85s(variable_name, grey_window);
}

/*
 * Turns a window of grey levels into the bytes of a calculator file and checks such bytes back
 * into levels. Encoding hands string85 to encode_85s; the other kinds build their variable data
 * first and wrap adds signature, comment, entry header and checksum. Decoding picks a path by
 * signature and type byte: TI-85 strings and unrecognised bytes go to decode_string85, the rest
 * are checked field by field in decode_calc_file. The checks run in a fixed order, because each
 * one establishes the bounds that later reads depend on. Both directions share the constants
 * below, so a layout change has to be made on both sides.
 */
#include "calcfile/calc_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/file_bytes.h"
#include "calcfile/ti85_layout.h"
#include "calcfile/ti85_read.h"

namespace {

using ti85_layout::comment_length;
using ti85_layout::data_length_at;
using ti85_layout::data_start;
using ti85_layout::max_name_length;

// Plain byte arrays without a terminator, so their length, 11, is given explicitly wherever they
// are copied or compared. The two differ in the model digit and in the tenth byte.
constexpr std::uint8_t signature85[11] = {'*', '*', 'T', 'I', '8', '5', '*', '*', 0x1A, 0x0C, 0x00};
constexpr std::uint8_t signature86[11] = {'*', '*', 'T', 'I', '8', '6', '*', '*', 0x1A, 0x0A, 0x00};
// Type bytes stored in the variable's entry: wrap writes them and the decoder chooses the kind by
// them.
constexpr std::uint8_t string_type = 0x0C;
constexpr std::uint8_t pic_type = 0x11;
// The string comment is the one the .85S has always carried: viewers
// written for it may look at it.
constexpr char string_comment[] = "Machine code stored as a string.       ZS4";
// wrap copies either comment without a length check, so its text must fit in comment_length bytes.
constexpr char pic_comment[] = "Picture made by tintcrop";
constexpr std::size_t pic_row_bytes = pic_width / 8;
constexpr std::size_t pic_bytes = pic_row_bytes * pic_height; // 1008
// A TI-86 entry's header always has room for an 8-byte name, padded with spaces.
constexpr std::size_t header86 = 12;
// The data section's length is a 16-bit word, so it can't exceed 65535 bytes; the 2 is the
// checksum after it.
constexpr std::size_t largest_file = data_start + 65535 + 2;

// Reads a little-endian word: F2 03 gives 0x03F2, 1010. It has no bounds check, so the caller must
// know that both bytes exist.
unsigned word_at(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// Appends the low 16 bits, low byte first: 1008 becomes F0 03. Higher bits are dropped silently.
void put16(std::vector<std::uint8_t>& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The variable's data: its length word, then the content.
std::vector<std::uint8_t> pic_data(const GreyWindow& window) {
    // The result is 1010 bytes: the word 1008, then 63 rows of 16 bytes. wrap stores the full 1010
    // as the entry's data length, while the word inside counts the content alone.
    std::vector<std::uint8_t> data;
    data.reserve(2 + pic_bytes);
    put16(data, pic_bytes);
    for (int r = 0; r < pic_height; ++r) {
        // Rows are found by stride, so the window may lie inside a wider picture.
        const std::uint8_t* row = window.first + r * window.stride;
        for (int group = 0; group < pic_width; group += 8) {
            std::uint8_t byte = 0;
            // The leftmost pixel takes the high bit, and a set bit is dark. Levels 0, 7, 3, 4
            // followed by four 7s give 10100000, or 0xA0.
            for (int j = 0; j < 8; ++j)
                if ((row[group + j] & 7) < 4) byte |= static_cast<std::uint8_t>(0x80u >> j);
            data.push_back(byte);
        }
    }
    return data;
}

// The .85S's variable data, cut out of the file its encoder makes.
std::vector<std::uint8_t> string_data(const GreyWindow& window) {
    const std::vector<std::uint8_t> file = encode_85s("", window);
    // Skips the entry's fixed fields and the repeated length word, so the result starts with the
    // string's own length word, as pic_data's does. The last two bytes are left out because they
    // are the old file's checksum; wrap computes a new one.
    const std::size_t at = data_start + ti85_layout::entry_fixed_bytes + 2;
    return {file.begin() + static_cast<std::ptrdiff_t>(at), file.end() - 2};
}

// Builds the file around data that already starts with its own length word. The buffer is sized up
// front and the writers below don't check bounds, so `length` must equal exactly what is put after
// data_start.
std::vector<std::uint8_t> wrap(CalcKind kind, const std::string& variable_name,
                               const std::vector<std::uint8_t>& data) {
    const bool ti86 = calculator_of(kind) == Calculator::ti86;
    // Longer names are cut to the maximum. A TI-86 entry still stores the real length n but takes
    // up the full name room.
    const std::size_t n = std::min(variable_name.size(), max_name_length);
    const std::size_t name_room = ti86 ? max_name_length : n;
    // Six bytes of fixed fields (header length, data length, type, name length), the name, the
    // second data length, then the data. A TI-86 PIC gives 6 + 8 + 2 + 1010 = 1026.
    const std::size_t length = 6 + name_room + 2 + data.size();
    // Laid out by index into a buffer of the final size.
    std::vector<std::uint8_t> out(data_start + length + 2, 0);
    std::size_t at = 0;
    auto put = [&](const void* bytes, std::size_t count) {
        std::memcpy(out.data() + at, bytes, count);
        at += count;
    };
    // Hides the appending put16 above: this one writes at `at`, since the buffer already has its
    // final size.
    auto put16 = [&](std::size_t value) {
        out[at++] = static_cast<std::uint8_t>(value & 0xFF);
        out[at++] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    };
    put(ti86 ? signature86 : signature85, 11);
    const char* comment = is_pic(kind) ? pic_comment : string_comment;
    std::memcpy(out.data() + at, comment, std::strlen(comment)); // the rest stays 0
    at += comment_length;
    put16(length);
    // Counts the bytes between this word and the second data length: data length 2, type 1, name
    // length 1, and the name. A four-letter TI-85 name gives 8; a TI-86 entry gives 12 whatever
    // the name.
    put16(ti86 ? header86 : n + 4);
    put16(data.size());
    out[at++] = is_pic(kind) ? pic_type : string_type;
    out[at++] = static_cast<std::uint8_t>(n);
    put(variable_name.data(), n);
    for (std::size_t i = n; i < name_room; ++i) out[at++] = ' ';
    // The data length appears a second time after the name; the decoder refuses a file where the
    // two differ.
    put16(data.size());
    put(data.data(), data.size());
    // The checksum is the 16-bit sum of the data section, from data_start up to here. The
    // signature, comment and section length are outside it.
    unsigned sum = 0;
    for (std::size_t i = data_start; i < at; ++i) sum += out[i];
    put16(sum & 0xFFFF);
    return out;
}

// Leaves `file` at its defaults and the warning empty, so a refused read carries no partly decoded
// picture.
CalcReadResult refuse(CalcReadStatus status, std::string reason) {
    CalcReadResult result;
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

std::string num(std::size_t n) { return std::to_string(n); }
// The mask keeps the text at two digits, which fits the buffer with its terminator.
std::string hex2(unsigned n) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", n & 0xFFu);
    return text;
}

// The three planes follow one another, weighing 4, 2 and 1, and a clear bit adds its weight. Level
// 5 is therefore clear in the first plane, set in the second and clear in the third; a pixel set
// in all three is level 0.
void levels_from_planes(const std::uint8_t* planes, CalcFile& file) {
    const std::size_t plane = ti85_layout::plane_bytes;
    for (std::size_t i = 0; i < plane; ++i)
        for (int j = 0; j < 8; ++j) {
            const unsigned bit = 0x80u >> j;
            const unsigned level = ((planes[i] & bit) ? 0 : 4) | ((planes[plane + i] & bit) ? 0 : 2) |
                                   ((planes[2 * plane + i] & bit) ? 0 : 1);
            file.levels[i * 8 + static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(level);
        }
}

// Filling with 7 first makes unset pixels white and also covers the 64th row: the 1008 bytes reach
// 8064 of the 8192 levels.
void levels_from_pic(const std::uint8_t* bits, CalcFile& file) {
    file.levels.fill(7);
    for (std::size_t i = 0; i < pic_bytes; ++i)
        for (int j = 0; j < 8; ++j)
            if (bits[i] & (0x80u >> j)) file.levels[i * 8 + static_cast<std::size_t>(j)] = 0;
}

// The .85S keeps its own reader, whose messages say exactly what is wrong.
CalcReadResult decode_string85(const std::uint8_t* bytes, std::size_t size) {
    Ti85Picture picture;
    const Ti85ReadResult read = decode_85s(bytes, size, picture);
    if (!read.ok()) {
        using S = Ti85ReadStatus;
        // Several of that reader's statuses fold into one here, and those not listed become
        // bad_entry. The reason is passed on unchanged, so the detail survives in words.
        CalcReadStatus status = CalcReadStatus::bad_entry;
        switch (read.status) {
        case S::too_large: status = CalcReadStatus::too_large; break;
        case S::not_ti85:
        case S::bad_signature: status = CalcReadStatus::not_calc; break;
        case S::truncated:
        case S::bad_length: status = CalcReadStatus::truncated; break;
        case S::bad_checksum: status = CalcReadStatus::bad_checksum; break;
        case S::not_string:
        case S::not_picture: status = CalcReadStatus::not_picture; break;
        default: break;
        }
        return refuse(status, read.reason);
    }
    CalcReadResult result;
    result.file.kind = CalcKind::string85;
    result.file.variable_name = picture.variable_name;
    result.file.type = string_type;
    result.file.levels = picture.levels;
    // Unlike the offset in string_data, this one must count the name, which a TI-85 entry stores
    // unpadded. The copy stops before the two checksum bytes.
    const std::size_t at = data_start + ti85_layout::entry_fixed_bytes + picture.variable_name.size() + 2;
    result.file.data.assign(bytes + at, bytes + size - 2);
    result.warning = read.warning;
    return result;
}

} // namespace

Calculator calculator_of(CalcKind kind) {
    return kind == CalcKind::string85 || kind == CalcKind::pic85 ? Calculator::ti85 : Calculator::ti86;
}
bool is_pic(CalcKind kind) { return kind == CalcKind::pic85 || kind == CalcKind::pic86; }
const char* calculator_name(Calculator model) { return model == Calculator::ti85 ? "TI-85" : "TI-86"; }

const char* extension_of(CalcKind kind) {
    switch (kind) {
    case CalcKind::string85: return ".85S";
    case CalcKind::pic85: return ".85i";
    case CalcKind::string86: return ".86S";
    case CalcKind::pic86: return ".86i";
    }
    return ".85S";
}

// Folds A to Z by hand, so the result doesn't depend on the locale.
std::optional<CalcKind> kind_of_extension(const std::string& extension) {
    std::string lower = extension;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == ".85s") return CalcKind::string85;
    if (lower == ".85i") return CalcKind::pic85;
    if (lower == ".86s") return CalcKind::string86;
    if (lower == ".86i") return CalcKind::pic86;
    return std::nullopt;
}

std::optional<CalcKind> kind_of_path(const std::string& path) {
    // Without this test the subtraction below would wrap round for a short path. The last four
    // characters decide, so "a.85I" is a TI-85 PIC.
    if (path.size() < 4) return std::nullopt;
    return kind_of_extension(path.substr(path.size() - 4));
}

std::vector<std::uint8_t> encode_calc_file(CalcKind kind, const std::string& variable_name,
                                           const GreyWindow& window) {
    if (kind == CalcKind::string85) return encode_85s(variable_name, window);
    return wrap(kind, variable_name, is_pic(kind) ? pic_data(window) : string_data(window));
}

// Repeats wrap's arithmetic without building the file, so the two must change together. A TI-85
// PIC with a four-letter name takes data_start + 6 + 4 + 2 + 1010 + 2 bytes.
std::size_t encoded_calc_size(CalcKind kind, const std::string& variable_name) {
    const std::size_t n = std::min(variable_name.size(), max_name_length);
    const std::size_t data = is_pic(kind) ? 2 + pic_bytes : ti85_layout::picture_data_length;
    const std::size_t name = calculator_of(kind) == Calculator::ti86 ? header86 - 4 : n;
    return data_start + 6 + name + 2 + data + 2;
}

CalcReadResult decode_calc_file(const std::uint8_t* bytes, std::size_t size) {
    using S = CalcReadStatus;
    // A null pointer counts as an empty file; the size test below then comes before any comparison
    // that would read through it.
    if (bytes == nullptr) size = 0;
    if (size > largest_file)
        return refuse(S::too_large, "too large for a calculator file (" + num(size) + " bytes; at most " +
                                        num(largest_file) + ")");
    // Accepts just the two known model digits. The size test has to stay first, since the
    // comparisons read eight bytes.
    if (size < 8 || std::memcmp(bytes, "**TI8", 5) != 0 || (bytes[5] != '5' && bytes[5] != '6') ||
        bytes[6] != '*' || bytes[7] != '*') {
        // The .85S reader words every kind of stranger.
        return decode_string85(bytes, size);
    }
    const bool ti86 = bytes[5] == '6';
    // A TI-85 file that is no PIC gets the .85S reader's words, whatever is wrong with it.
    if (!ti86 && (size <= data_start + 4 || bytes[data_start + 4] != pic_type))
        return decode_string85(bytes, size);
    if (size < 11 || std::memcmp(bytes, ti86 ? signature86 : signature85, 11) != 0)
        return refuse(S::not_calc, std::string("damaged signature: **TI8") + (ti86 ? "6" : "5") +
                                       "** is not followed by 1A " + (ti86 ? "0A" : "0C") + " 00");
    // From here the length word before data_start can be read.
    if (size < data_start + 2)
        return refuse(S::truncated, "truncated: " + num(size) + " bytes, shorter than the header");
    const std::size_t length = word_at(bytes + data_length_at);
    // The size must match exactly, not merely suffice. This also places the checksum at `end`,
    // inside the buffer.
    if (size != data_start + length + 2)
        return refuse(S::truncated, "the file has " + num(size) + " bytes; its data length (" + num(length) +
                                        ") needs " + num(data_start + length + 2));
    const std::size_t end = data_start + length;
    unsigned sum = 0;
    for (std::size_t i = data_start; i < end; ++i) sum += bytes[i];
    if ((sum & 0xFFFF) != word_at(bytes + end)) return refuse(S::bad_checksum, "checksum mismatch");
    // The entry's fixed fields take six bytes; the type and name length read below rely on this.
    if (length < 6) return refuse(S::bad_entry, "no variable in the file");

    const std::uint8_t type = bytes[data_start + 4];
    if (type != string_type && type != pic_type)
        return refuse(S::not_picture,
                      "a variable of type 0x" + hex2(type) + ", neither a string nor a picture");
    const CalcKind kind = ti86 ? (type == pic_type ? CalcKind::pic86 : CalcKind::string86)
                               : (type == pic_type ? CalcKind::pic85 : CalcKind::string85);
    if (kind == CalcKind::string85) return decode_string85(bytes, size);

    const std::size_t name_length = bytes[data_start + 5];
    if (name_length > max_name_length)
        return refuse(S::bad_entry, "variable name length " + num(name_length) + ", more than 8");
    const std::size_t header_length = word_at(bytes + data_start);
    // The header length must agree with the name length, so on a TI-85 the second data length
    // directly follows the name, and on a TI-86 it follows eight bytes of name room.
    const std::size_t expected_header = ti86 ? header86 : name_length + 4;
    if (header_length != expected_header)
        return refuse(S::bad_entry, "the variable's header length (" + num(header_length) + ") should be " +
                                        num(expected_header));
    const std::size_t name_at = data_start + 6;
    const std::size_t second_at = data_start + 2 + header_length;
    // Checked before the padding loop and the second length are read. Since the name ends at or
    // before second_at, this bounds the name too.
    if (second_at + 2 > end) return refuse(S::bad_entry, "the variable's header runs past the data");
    if (ti86)
        for (std::size_t i = name_at + name_length; i < second_at; ++i)
            if (bytes[i] != ' ' && bytes[i] != 0)
                return refuse(S::bad_entry, "the variable's name is not padded with spaces");
    const std::size_t data_length = word_at(bytes + data_start + 2);
    if (data_length != word_at(bytes + second_at))
        return refuse(S::bad_entry, "the variable's two data lengths differ");
    const std::size_t data_at = second_at + 2;
    // The data must end exactly where the checksum begins, which excludes both a cut-off variable
    // and a second one.
    if (data_at + data_length != end)
        return refuse(S::bad_entry, data_at + data_length > end
                                        ? "the variable's data runs past the end of the data section"
                                        : "more data after the variable; a picture file holds one variable");
    const std::size_t content = is_pic(kind) ? pic_bytes : ti85_layout::picture_string_length;
    // The first comparison guards the second: the inner length word is read only once the data is
    // known to be long enough to hold it.
    if (data_length != content + 2 || word_at(bytes + data_at) != content)
        return refuse(S::not_picture, std::string("a ") + calculator_name(calculator_of(kind)) +
                                          (is_pic(kind) ? " picture" : " string") + " of " +
                                          num(data_length) + " bytes, not one of ours (" + num(content + 2) +
                                          ")");
    if (!is_pic(kind) && (bytes[data_at + 2] != 0x00 || bytes[data_at + 3] != 0x7F))
        return refuse(S::not_picture, "a TI-86 string, but not a picture (it does not start 00 7F)");

    // Nothing is filled in until every check has passed. The name and data are copied, so the
    // result doesn't depend on the caller's buffer.
    CalcReadResult result;
    result.file.kind = kind;
    result.file.type = type;
    result.file.variable_name.assign(reinterpret_cast<const char*>(bytes + name_at), name_length);
    result.file.data.assign(bytes + data_at, bytes + end);
    if (name_length == 0) result.warning = "the variable has no name; the calculator cannot address it";
    // Both offsets skip the inner length word; the string's also skips the 00 7F checked above.
    if (is_pic(kind))
        levels_from_pic(bytes + data_at + 2, result.file);
    else
        levels_from_planes(bytes + data_at + 4, result.file);
    return result;
}

CalcReadResult read_calc_file(const std::string& path) {
    // One byte above the limit is let through, so a file just over it is refused by the decoder in
    // its own words; larger ones are refused by the reader.
    const FileBytes read = read_file_bytes(path.c_str(), largest_file + 1);
    if (!read.ok()) {
        if (read.status == FileStatus::too_large) return refuse(CalcReadStatus::too_large, read.reason);
        return refuse(CalcReadStatus::cannot_open, "cannot open: " + read.reason);
    }
    return decode_calc_file(read.bytes.get(), read.size);
}

/*
 * Turns the bytes of a picture file back into grey levels, or into one refusal that names the
 * first thing wrong. decode_85s works from the outside in: total size, signature, data length,
 * checksum, then the fields of the single entry. The order matters, because each bound that has
 * been checked is what allows the next field to be read. The picture is written only after the
 * last check, and read_85s_file merely loads the bytes under a size cap and hands them to the same
 * decoder.
 */
#include "calcfile/ti85_read.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/file_bytes.h"
#include "calcfile/ti85_layout.h"

namespace {

using namespace ti85_layout;

// Low byte first, so 04 0C gives 0x0C04 = 3076. There is no bounds check here: the caller must
// know that both bytes exist.
unsigned word_at(const std::uint8_t* p) { return p[0] | (p[1] << 8); }

// The mask keeps the text to four digits at the widths used here (2 and 4), which fits the buffer
// with its terminator.
std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value & 0xFFFFu);
    return text;
}

std::string num(std::size_t value) { return std::to_string(value); }
std::string count_of_bytes(std::size_t n) { return num(n) + (n == 1 ? " byte" : " bytes"); }

// What the calculator calls the variable types a file may hold.
const char* type_description(std::uint8_t type) {
    // The string type has no case because the caller asks only about other types. A null result
    // makes the caller report the bare number.
    switch (type) {
    case 0x00: return "real number";
    case 0x01: return "complex number";
    case 0x02: return "real vector";
    case 0x03: return "complex vector";
    case 0x04: return "real list";
    case 0x05: return "complex list";
    case 0x06: return "real matrix";
    case 0x07: return "complex matrix";
    case 0x08: return "real constant";
    case 0x09: return "complex constant";
    case 0x0A: return "equation";
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x10: return "graph database";
    case 0x11: return "graph picture";
    case 0x12: return "program";
    case 0x13:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A: return "window range";
    case 0x14: return "screen image";
    case 0x15: return "directory";
    case 0x1B: return "zoom recall";
    case 0x1D: return "memory backup";
    default: return nullptr;
    }
}

// The signature as text when it looks like another calculator's ("**TI86**").
bool printable_signature(const std::uint8_t* bytes, std::size_t size) {
    // The size test comes first, so a true result also promises the caller eight bytes to quote.
    // Limiting the middle four to visible ASCII keeps control characters out of the one-line
    // message.
    if (size < 8 || bytes[0] != '*' || bytes[1] != '*' || bytes[6] != '*' || bytes[7] != '*') return false;
    for (std::size_t i = 2; i < 6; ++i)
        if (bytes[i] < 0x21 || bytes[i] > 0x7E) return false;
    return true;
}

// After the first variable: whole entries to the end make a group file;
// anything else is stray data.
std::string after_first_variable(const std::uint8_t* bytes, std::size_t at, std::size_t end) {
    // Starts at 1 for the variable the caller has already checked; the loop counts only those
    // behind it.
    std::size_t count = 1;
    // Kept before the loop moves the position, so the stray data message covers the whole tail,
    // including entries that parsed before the walk stopped.
    const std::size_t extra = end - at;
    while (at < end) {
        if (end - at < entry_fixed_bytes) break;
        const std::size_t second_length = at + 2 + word_at(bytes + at);
        // The first test must precede the subtraction, which would wrap if the position lay past
        // the end. Passing both leaves room for the second length word.
        if (second_length > end || end - second_length < 2) break;
        const std::size_t next = second_length + 2 + word_at(bytes + second_length);
        if (next > end) break;
        at = next;
        ++count;
    }
    // Only a walk that lands exactly on the end counts as a group. A 5-byte tail stops at once,
    // being shorter than an entry's fixed part, and is reported as 5 bytes of stray data.
    if (at == end) return "holds " + num(count) + " variables; a picture file holds one";
    return count_of_bytes(extra) + " of stray data after the variable; a picture file holds one variable";
}

void decode_planes(const std::uint8_t* planes, Ti85Picture& picture) {
    // A set bit is a dark pixel: the complement of the level's bit of that weight.
    const std::uint8_t* const plane4 = planes;
    const std::uint8_t* const plane2 = planes + plane_bytes;
    const std::uint8_t* const plane1 = planes + 2 * plane_bytes;
    // The planes run row by row, 16 bytes to a row, so byte 16 holds the first eight pixels of row
    // 1, levels 128 to 135. The caller has already made sure that all three planes are present.
    for (std::size_t i = 0; i < plane_bytes; ++i) {
        // The complement is taken on a promoted int, so the mask drops the high bits. Stored bits
        // 0, 1, 0 for weights 4, 2, 1 become 1, 0, 1, which is level 5.
        const unsigned b4 = ~plane4[i] & 0xFFu, b2 = ~plane2[i] & 0xFFu, b1 = ~plane1[i] & 0xFFu;
        for (int j = 0; j < 8; ++j) {
            const unsigned bit = 0x80u >> j;
            picture.levels[i * 8 + static_cast<std::size_t>(j)] =
                static_cast<std::uint8_t>(((b4 & bit) ? 4 : 0) | ((b2 & bit) ? 2 : 0) | ((b1 & bit) ? 1 : 0));
        }
    }
}

} // namespace

Ti85ReadResult decode_85s(const std::uint8_t* bytes, std::size_t size, Ti85Picture& picture) {
    using S = Ti85ReadStatus;
    // A null pointer is handled as an empty file, whatever size came with it.
    if (bytes == nullptr) size = 0;
    if (size > max_85s_file_size)
        return failure("too large for a TI-85 file (" + count_of_bytes(size) + "; at most " +
                           num(max_85s_file_size) + ")",
                       S::too_large);
    if (size == 0) return failure("empty file", S::not_ti85);
    // Compares only as many bytes as exist, so a file cut off inside a correct signature, such as
    // the five bytes **TI8, goes on to be reported as truncated.
    if (std::memcmp(bytes, signature, std::min<std::size_t>(size, 8)) != 0) {
        if (printable_signature(bytes, size))
            return failure("not a TI-85 file (its signature is " +
                               std::string(reinterpret_cast<const char*>(bytes), 8) + ")",
                           S::not_ti85);
        return failure("not a TI-85 file (no **TI85** signature)", S::not_ti85);
    }
    // The size test keeps the count from wrapping below zero; a 9-byte file has just one of the
    // three bytes compared.
    if (size > 8 && std::memcmp(bytes + 8, signature + 8, std::min<std::size_t>(size, 11) - 8) != 0)
        return failure("damaged signature: **TI85** is not followed by 1A 0C 00", S::bad_signature);
    // From here on the data length word can be read, and the file has room for a checksum.
    if (size < header_and_checksum)
        return failure("truncated: " + count_of_bytes(size) + ", shorter than the " +
                           num(header_and_checksum) + "-byte header and checksum",
                       S::truncated);

    const std::size_t data_length = word_at(bytes + data_length_at);
    const std::size_t expected_size = header_and_checksum + data_length;
    if (size < expected_size)
        return failure("truncated: the data length (" + num(data_length) + ") needs " +
                           count_of_bytes(expected_size) + ", the file has " + num(size),
                       S::bad_length);
    // Past this test the size matches exactly, so the data section ends two bytes before the end
    // of the file and the checksum word is in bounds.
    if (size > expected_size)
        return failure("the file has " + count_of_bytes(size) + ", " + num(size - expected_size) +
                           " more than its data length (" + num(data_length) + ") needs",
                       S::bad_length);

    // The sum comes before the fields: a damaged file is reported as damaged,
    // and a field's message then describes what the file really holds.
    const std::size_t end = data_start + data_length;
    // Summed at full width and cut to 16 bits once, which equals the encoder's wrapping at each
    // step. At most 65,535 bytes of 255 add up to 16,711,425, well within 32 bits.
    unsigned sum = 0;
    for (std::size_t i = data_start; i < end; ++i) sum += bytes[i];
    sum &= 0xFFFFu;
    const unsigned stored_sum = word_at(bytes + end);
    if (sum != stored_sum)
        return failure("checksum mismatch: the file says 0x" + hex(stored_sum, 4) + ", the data sums to 0x" +
                           hex(sum, 4),
                       S::bad_checksum);

    // An empty data section gets this far when its stored sum is 0.
    if (data_length == 0) return failure("no variable in the file", S::no_variable);
    // Six bytes cover both length words, the type and the name length, which are read below
    // without further tests.
    if (data_length < entry_fixed_bytes)
        return failure("the data section (" + count_of_bytes(data_length) +
                           ") is too short for a variable's header",
                       S::no_variable);

    // The type sits at the same place in every TI-85 file, backups included,
    // so it is read before the fields whose place depends on it.
    const std::uint8_t type = bytes[data_start + 4];
    if (type != string_type) {
        const char* what = type_description(type);
        if (what != nullptr)
            return failure(std::string("a TI-85 ") + what + ", not a string (type 0x" + hex(type, 2) + ")",
                           S::not_string);
        return failure("not a string: variable type 0x" + hex(type, 2), S::not_string);
    }
    const std::size_t name_length = bytes[data_start + 5];
    if (name_length > max_name_length)
        return failure("variable name length " + num(name_length) + ", more than " + num(max_name_length),
                       S::bad_name);
    const std::size_t header_length = word_at(bytes + data_start);
    if (header_length != name_length + 4)
        return failure("the variable's header length (" + num(header_length) +
                           ") does not match its name length (" + num(name_length) + "; expected " +
                           num(name_length + 4) + ")",
                       S::bad_header_length);
    const std::size_t name_at = data_start + entry_fixed_bytes;
    const std::size_t second_length_at = name_at + name_length;
    const std::size_t variable_at = second_length_at + 2;
    // Must come before the second length is read, since that word lies behind a name of variable
    // length. With an 8-byte name the data section needs at least 16 bytes.
    if (variable_at > end)
        return failure("the variable's header runs past the end of the data section", S::overrun);
    const std::size_t variable_length = word_at(bytes + data_start + 2);
    const std::size_t second_length = word_at(bytes + second_length_at);
    if (variable_length != second_length)
        return failure("the variable's two data lengths differ (" + num(variable_length) + " and " +
                           num(second_length) + ")",
                       S::lengths_differ);
    // Compared with the space left rather than by adding to a position; the check above keeps the
    // subtraction from wrapping.
    if (variable_length > end - variable_at)
        return failure("the variable's data (" + count_of_bytes(variable_length) +
                           ") runs past the end of the data section (" + count_of_bytes(end - variable_at) +
                           " left)",
                       S::overrun);
    // A shorter entry leaves a tail, which is examined only to word the refusal: extra variables
    // or stray bytes. Afterwards the variable fills the data section exactly.
    if (variable_length < end - variable_at)
        return failure(after_first_variable(bytes, variable_at + variable_length, end), S::several_variables);

    if (variable_length < 2)
        return failure("a string variable of " + count_of_bytes(variable_length) +
                           ", too short for its length",
                       S::bad_string_length);
    const std::size_t string_length = word_at(bytes + variable_at);
    // The variable's length includes the string's own length word, so a picture has 3074 here and
    // 3076 there.
    if (string_length + 2 != variable_length)
        return failure("the string's length (" + num(string_length) +
                           ") does not match the variable's data length (" + num(variable_length) +
                           "; expected " + num(variable_length - 2) + ")",
                       S::bad_string_length);
    // This one comparison puts the prefix and all three planes in bounds: 2 + 3 * 1024 = 3074
    // bytes.
    if (string_length != picture_string_length)
        return failure("a TI-85 string, but not a picture (" + count_of_bytes(string_length) + ")",
                       S::not_picture);
    const std::uint8_t* const content = bytes + variable_at + 2;
    if (content[0] != prefix[0] || content[1] != prefix[1])
        return failure("a TI-85 string, but not a picture (" + num(string_length) + " bytes starting " +
                           hex(content[0], 2) + " " + hex(content[1], 2) + ", not 00 7F)",
                       S::not_picture);

    // The first write to the caller's picture; no refusal follows it.
    picture.variable_name.assign(reinterpret_cast<const char*>(bytes + name_at), name_length);
    picture.comment.assign(reinterpret_cast<const char*>(bytes + comment_start), comment_length);
    decode_planes(content + 2, picture);
    Ti85ReadResult result;
    // A nameless variable still decodes, since the encoder writes one when given an empty name, so
    // this is a warning beside a successful result.
    if (name_length == 0) result.warning = "the variable has no name; the calculator cannot address it";
    return result;
}

namespace {} // namespace

Ti85ReadResult read_85s_file(const std::string& path, Ti85Picture& picture) {
    using S = Ti85ReadStatus;
    const FileBytes file = read_file_bytes(path.c_str(), max_85s_file_size);
    switch (file.status) {
    case FileStatus::ok: break;
    case FileStatus::cannot_open: return failure("cannot open: " + file.reason, S::cannot_open);
    case FileStatus::too_large:
        return failure("too large for a TI-85 file (" + count_of_bytes(file.file_size) + "; at most " +
                           num(max_85s_file_size) + ")",
                       S::too_large);
    // Running out of memory shares the cannot_open status, so callers can tell it apart only by
    // the reason text.
    case FileStatus::no_memory: return failure("cannot open: " + file.reason, S::cannot_open);
    }
    // The local file object owns the buffer for the whole call, and the picture receives copies,
    // so nothing points into it afterwards.
    return decode_85s(file.bytes.get(), file.size, picture);
}

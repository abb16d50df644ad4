/*
 * Makes a name fit for a one-line message. A first pass decodes the name and returns it untouched
 * if every character is valid and printable. Otherwise a second pass decodes it again and switches
 * between two quoting styles, one for printable runs and one for escaped bytes. Both passes rely
 * on utf8_length returning 0 for a byte that starts no valid sequence.
 */
#include "outputs/shown_name.h"

#include <cstddef>
#include <cstdio>

namespace {

// Bytes in the valid UTF-8 sequence at `at`, or 0 when there is none (an
// overlong form, a surrogate, past U+10FFFF or cut short).
std::size_t utf8_length(const std::string& text, std::size_t at, unsigned& code) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    // The smallest code point that needs this length; a lower result is an overlong form. C0 AF
    // decodes to 0x2F, below 0x80, and is turned down.
    unsigned least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0)
        length = 2, least = 0x80, code = lead & 0x1Fu;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, least = 0x800, code = lead & 0x0Fu;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, least = 0x10000, code = lead & 0x07u;
    else
        return 0;
    if (at + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(text[at + k]);
        if ((c & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
        code = (code << 6) | (c & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool is_control(unsigned code) { return code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0); }

std::string escaped(unsigned char byte) {
    switch (byte) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: {
        char octal[5];
        // Always three digits, so that a digit after it cannot be read as part of the escape: byte
        // 1 is \001. The longest, \377, fills the buffer with its end zero.
        std::snprintf(octal, sizeof octal, "\\%03o", byte);
        return octal;
    }
    }
}

} // namespace

std::string shown_name(const std::string& name) {
    bool plain = true;
    for (std::size_t at = 0; at < name.size() && plain;) {
        unsigned code = 0;
        const std::size_t length = utf8_length(name, at, code);
        plain = length != 0 && !is_control(code);
        // An invalid byte adds 0 here, but `plain` is then false and ends the loop.
        at += length;
    }
    if (plain) return name;

    // Printable runs in '...', the rest in $'...', side by side.
    std::string shown;
    // At most one of these is true; the open quote is closed before the other kind opens.
    bool in_plain = false, in_escape = false;
    for (std::size_t at = 0; at < name.size();) {
        unsigned code = 0;
        const std::size_t length = utf8_length(name, at, code);
        if (length != 0 && !is_control(code)) {
            if (in_escape) shown += '\'', in_escape = false;
            if (!in_plain) shown += '\'', in_plain = true;
            // Nothing can be escaped inside '...', so the quote is closed, an escaped one written
            // and a new one opened.
            if (name[at] == '\'')
                shown += "'\\''";
            else
                shown.append(name, at, length);
            at += length;
            continue;
        }
        if (in_plain) shown += '\'', in_plain = false;
        if (!in_escape) shown += "$'", in_escape = true;
        // A control character that is valid UTF-8 (C1) is escaped byte by byte.
        const std::size_t bytes = length == 0 ? 1 : length;
        // U+0085, stored as C2 85, comes out as \302\205.
        for (std::size_t k = 0; k < bytes; ++k) shown += escaped(static_cast<unsigned char>(name[at + k]));
        at += bytes;
    }
    if (in_plain || in_escape) shown += '\'';
    return shown;
}

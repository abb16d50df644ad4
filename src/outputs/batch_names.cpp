#include "outputs/batch_names.h"

#include <cstddef>
#include <map>
#include <set>

namespace {

constexpr std::size_t name_bytes = 8;

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string folded(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The base letters of U+00C0 to U+00FF (Latin-1's letters), "" for the two
// signs among them; the others go by themselves below.
const char* latin1_letter(unsigned code) {
    static const char* const table[64] = {
        "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",
        "D", "N", "O", "O", "O", "O", "O",  "",  "O", "U", "U", "U", "U", "Y", "TH", "ss",
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
        "d", "n", "o", "o", "o", "o", "o",  "",  "o", "u", "u", "u", "u", "y", "th", "y"};
    return code >= 0xC0 && code <= 0xFF ? table[code - 0xC0] : "";
}

// B .. Z, then AA .. ZZ: letters only, and A alone is left out since it
// reads as "the first".
std::string suffix(std::size_t n) {
    if (n < 25) return std::string(1, static_cast<char>('B' + n));
    n -= 25;
    return std::string{static_cast<char>('A' + (n / 26) % 26), static_cast<char>('A' + n % 26)};
}

} // namespace

std::string typeable_name(const std::string& stem) {
    std::string name;
    for (std::size_t i = 0; i < stem.size() && name.size() < name_bytes; ++i) {
        const char c = stem[i];
        if (is_letter(c) || is_digit(c)) {
            name += c;
            continue;
        }
        // A two-byte UTF-8 letter of Latin-1; longer sequences are skipped whole.
        const auto lead = static_cast<unsigned char>(c);
        if ((lead & 0xE0) == 0xC0 && i + 1 < stem.size() &&
            (static_cast<unsigned char>(stem[i + 1]) & 0xC0) == 0x80) {
            const unsigned code = ((lead & 0x1Fu) << 6) | (static_cast<unsigned char>(stem[i + 1]) & 0x3Fu);
            name += latin1_letter(code);
            ++i;
        }
    }
    if (name.empty()) return "PIC";
    if (is_digit(name[0])) name = "P" + name;
    return name.substr(0, name_bytes);
}

std::vector<std::string> assign_batch_names(const std::vector<std::string>& wanted,
                                            const std::function<bool(const std::string&)>& unusable) {
    const auto refused = [&](const std::string& name) { return unusable && unusable(name); };
    std::map<std::string, std::size_t> wanters;
    for (const std::string& name : wanted) ++wanters[folded(name)];

    // Free names first, from the whole list, so no clash can take one.
    std::vector<std::string> names(wanted.size());
    std::set<std::string> taken;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const std::string key = folded(wanted[i]);
        if (taken.count(key) != 0 || refused(wanted[i])) continue;
        names[i] = wanted[i];
        taken.insert(key);
    }
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!names[i].empty()) continue;
        // Every suffix turned down is no real case; the name is then left
        // empty, which the run refuses.
        for (std::size_t n = 0; n < 25 + 26 * 26; ++n) {
            const std::string ending = suffix(n);
            const std::string candidate = wanted[i].substr(0, name_bytes - ending.size()) + ending;
            const std::string key = folded(candidate);
            if (wanters.count(key) != 0 || taken.count(key) != 0 || refused(candidate)) continue;
            names[i] = candidate;
            taken.insert(key);
            break;
        }
    }
    return names;
}

/*
 * Splits a script at whitespace and turns each step into a KeyStep holding key codes and a pass
 * count. The count after '*' is cut off and checked first, then the names before it are looked up
 * one by one. The first bad step ends the parse with a failure, so a caller gets the whole script
 * or nothing. A blank script succeeds with no steps.
 */
#include "app/key_script.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <sstream>

namespace {

std::string lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The index counts from zero and the message from one, so index 2 reads as step 3.
std::string where(std::size_t index, const std::string& step) {
    return "step " + std::to_string(index + 1) + " \"" + step + "\"";
}

} // namespace

Result<std::vector<KeyStep>> parse_key_script(const std::string& script) {
    std::vector<KeyStep> steps;
    std::istringstream in(script);
    std::string step;
    for (std::size_t index = 0; in >> step; ++index) {
        KeyStep parsed;
        std::string keys = step;
        if (std::size_t star = step.find('*'); star != std::string::npos) {
            keys = step.substr(0, star);
            std::string count = step.substr(star + 1);
            // Ten digits are enough for INT_MAX and always fit a long long, so stoll below cannot
            // throw. "5000000000" passes here and is refused by the range check.
            if (count.empty() || count.size() > 10 ||
                !std::all_of(count.begin(), count.end(), [](unsigned char c) { return std::isdigit(c); })) {
                return failure("bad key script at " + where(index, step) +
                               ": the count after '*' must be a number");
            }
            long long n = std::stoll(count);
            if (n < 1 || n > INT_MAX) {
                return failure("bad key script at " + where(index, step) + ": the count must be from 1 to " +
                               std::to_string(INT_MAX));
            }
            parsed.passes = static_cast<int>(n);
        }
        if (keys != ".") {
            std::size_t begin = 0;
            while (true) {
                std::size_t plus = keys.find('+', begin);
                // For "Left+up*3" the first name is characters 0 to 3, "left" once lowered; the
                // second has no '+' after it, so npos takes the rest, "up".
                std::string name = lower(keys.substr(begin, plus == std::string::npos ? plus : plus - begin));
                const KeyRow* found = find_view_key(name);
                if (found == nullptr) {
                    return failure("bad key script at " + where(index, step) + ": unknown key \"" + name +
                                   "\" (keys: " + key_name_list() + ", or .)");
                }
                // Compared by code, not by name, so "left+left" holds one key.
                if (std::find(parsed.held.begin(), parsed.held.end(), found->code) == parsed.held.end())
                    parsed.held.push_back(found->code);
                if (plus == std::string::npos) break;
                begin = plus + 1;
            }
        }
        steps.push_back(std::move(parsed));
    }
    return steps;
}

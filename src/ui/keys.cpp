/*
 * Answers name lookups and builds the key texts from view_keys, passing over rows with a null name
 * or null words.
 */
#include "ui/keys.h"

const KeyRow* find_view_key(const std::string& name) {
    for (const KeyRow& row : view_keys)
        if (row.name && name == row.name) return &row;
    return nullptr;
}

std::string key_name_list() {
    std::string names;
    for (const KeyRow& row : view_keys)
        if (row.name) names += std::string(names.empty() ? "" : " ") + row.name;
    return names;
}

std::vector<std::string> key_list_lines(std::size_t columns) {
    std::vector<std::string> lines;
    // The first entry begins a line, as nothing is used yet, so lines.back() has a line to extend.
    lay_out_key_list(columns, [&](const char* words, bool new_line) {
        if (new_line)
            lines.emplace_back(words);
        else
            lines.back() += std::string("  ") + words;
    });
    return lines;
}

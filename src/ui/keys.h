#pragma once
// The framing view's keys, one row each: the name scripts use for it, its
// scan code, what it does, and its words in the key list. The held-key
// handler, the `--keys` names, the list that F1 shows and the keys part of
// `--help` are all read from this table, so a key is added as one row (and
// its action handled). Rows are in the order the list reads; a key that is
// part of a group (the arrows, a key pair) carries no words of its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"

enum class KeyAction : std::uint8_t {
    pan_up,
    pan_down,
    pan_left,
    pan_right,
    finely, // held with an arrow: a pixel a pass
    far,    // held with an arrow: 25 pixels a pass; with F: fill
    zoom_in,
    zoom_out,
    help,
    zoom_one,
    centre,
    subject, // the anchor that frames what draws the eye, zoom kept
    fit,
    surround,
    grey_view,
    dither,
    tone,
    auto_levels,
    look,
    darker,
    brighter,
    less_contrast,
    more_contrast,
    less_gamma,
    more_gamma,
    less_lcd_gamma,
    more_lcd_gamma,
    undo, // with Ctrl; with Ctrl and Shift, redo
    ctrl,
    step_back,
    capture,
    quit, // the last: key_action_count counts from it
};

struct KeyRow {
    const char* name; // for --keys; nullptr when a script cannot hold it
    std::uint8_t code;
    KeyAction action;
    const char* words; // its entry in the key list; nullptr when a group's first row has it
};

inline constexpr KeyRow view_keys[] = {
    {"up", scan_up, KeyAction::pan_up, "Arrows, drag  move (Alt: 1, Shift: 25)"},
    {"down", scan_down, KeyAction::pan_down, nullptr},
    {"left", scan_left, KeyAction::pan_left, nullptr},
    {"right", scan_right, KeyAction::pan_right, nullptr},
    {"alt", scan_alt, KeyAction::finely, nullptr},
    {"shift", scan_left_shift, KeyAction::far, nullptr},
    {nullptr, scan_right_shift, KeyAction::far, nullptr},
    {"pageup", scan_page_up, KeyAction::zoom_in, "PgUp PgDn wheel zoom"},
    {"pagedown", scan_page_down, KeyAction::zoom_out, nullptr},
    {"f1", scan_f1, KeyAction::help, "Any key hides"},
    {"home", scan_home, KeyAction::zoom_one, "Home  start again"},
    {"kp5", scan_keypad_5, KeyAction::centre, "Keypad 5  centre"},
    {"f", scan_f, KeyAction::fit, "F fit  Shift+F fill"},
    {"b", scan_b, KeyAction::surround, "B surround"},
    {"g", scan_g, KeyAction::grey_view, "G grey"},
    {"s", scan_s, KeyAction::subject, "S aim"}, // at the subject
    {"d", scan_d, KeyAction::dither, "D dither"},
    {"t", scan_t, KeyAction::tone, "T tone"},
    {"a", scan_a, KeyAction::auto_levels, "A auto"},
    {"l", scan_l, KeyAction::look, "L look"},
    {"[", scan_left_bracket, KeyAction::darker, "[ ] bright"},
    {"]", scan_right_bracket, KeyAction::brighter, nullptr},
    {"-", scan_minus, KeyAction::less_contrast, "- = contrast"},
    {"=", scan_equals, KeyAction::more_contrast, nullptr},
    {"9", scan_9, KeyAction::less_gamma, "9 0 gamma"},
    {"0", scan_0, KeyAction::more_gamma, nullptr},
    {"7", scan_7, KeyAction::less_lcd_gamma, "7 8 LCD gamma"},
    {"8", scan_8, KeyAction::more_lcd_gamma, nullptr},
    {"z", scan_z, KeyAction::undo, "Ctrl+Z undo  +Shift redo"},
    {"ctrl", scan_ctrl, KeyAction::ctrl, nullptr},
    {"backspace", scan_backspace, KeyAction::step_back, nullptr},
    {"enter", scan_enter, KeyAction::capture, "Enter capture"},
    {"esc", scan_esc, KeyAction::quit, "Esc quit"},
};

// The window's own key, taken before the view sees it: listed last.
inline constexpr const char* window_key_words = "F11 fullscreen";

// The scan codes of each action, gathered from the rows once at compile
// time, so that the handler's many questions a pass are a look or two each.
struct ActionKeys {
    std::uint8_t codes[2] = {0, 0}; // no action has more than two keys
    std::size_t count = 0;
};
inline constexpr std::size_t key_action_count = static_cast<std::size_t>(KeyAction::quit) + 1;
inline constexpr std::array<ActionKeys, key_action_count> action_keys = [] {
    std::array<ActionKeys, key_action_count> keys{};
    for (const KeyRow& row : view_keys) {
        ActionKeys& of = keys[static_cast<std::size_t>(row.action)];
        of.codes[of.count++] = row.code;
    }
    return keys;
}();

// Whether a key of `action` is down in `keys`.
inline bool held(const KeyTable& keys, KeyAction action) {
    const ActionKeys& of = action_keys[static_cast<std::size_t>(action)];
    for (std::size_t i = 0; i < of.count; ++i)
        if (keys[of.codes[i]]) return true;
    return false;
}

// Whether a key of `action` is down in `keys` and was not in `before`.
inline bool pressed(const KeyTable& keys, const KeyTable& before, KeyAction action) {
    const ActionKeys& of = action_keys[static_cast<std::size_t>(action)];
    for (std::size_t i = 0; i < of.count; ++i)
        if (keys[of.codes[i]] && !before[of.codes[i]]) return true;
    return false;
}

// The row a script's name means (names in lower case), or nullptr.
const KeyRow* find_view_key(const std::string& name);

// The names, space-separated, as --help and the errors list them.
std::string key_name_list();

// Lays out the key list: every row's words and then the window's, two
// spaces apart, in lines of at most `columns` characters (words longer than
// that stand alone). Tells `place` each entry and whether it begins a line.
template <class Place>
constexpr void lay_out_key_list(std::size_t columns, Place place) {
    std::size_t used = 0;
    auto add = [&](const char* words) {
        std::size_t n = 0;
        while (words[n]) ++n;
        const bool new_line = used == 0 || used + 2 + n > columns;
        used = new_line ? n : used + 2 + n;
        place(words, new_line);
    };
    for (const KeyRow& row : view_keys)
        if (row.words) add(row.words);
    add(window_key_words);
}

// Whether the key list fits `rows` lines of `columns` characters.
constexpr bool key_list_fits(std::size_t columns, std::size_t rows) {
    std::size_t lines = 0;
    bool too_long = false;
    lay_out_key_list(columns, [&](const char* words, bool new_line) {
        std::size_t n = 0;
        while (words[n]) ++n;
        too_long = too_long || n > columns;
        lines += new_line;
    });
    return !too_long && lines <= rows;
}

// The key list's lines, as lay_out_key_list places them.
std::vector<std::string> key_list_lines(std::size_t columns);

#include "keyboard/keyboard.h"

#include <cstddef>

KeyTable key_table{};

namespace {

bool installed = false;
// Keys that went down since the view last ended a pass, and those whose
// release came before that pass could see them.
std::array<bool, 128> made_this_pass{};
std::array<bool, 128> release_held_back{};
// Modifiers that were down as some other key went down since the last pass:
// a tap sends the modifier's release within milliseconds of the key's, often
// after the pass has seen the modifier alone, so it waits for the pass that
// sees the key.
std::array<bool, 128> modified_this_pass{};
constexpr std::uint8_t modifiers[] = {scan_left_shift, scan_right_shift, scan_ctrl, scan_alt};

bool is_modifier(std::uint8_t code) {
    for (std::uint8_t m : modifiers)
        if (code == m) return true;
    return false;
}

// The BIOS keeps its key presses in a ring of 16 words with one slot always
// free to tell full from empty, so it holds 15; a press that finds it full is
// dropped (the BIOS beeps).
constexpr std::size_t bios_buffer_keys = 15;
std::uint8_t bios_buffer[bios_buffer_keys];
std::size_t bios_head = 0;
std::size_t bios_count = 0;

// What the byte stream is in the middle of, for the BIOS stand-in only.
bool after_e0 = false;
int pause_bytes_left = 0;

// Character code of each set 1 make code with no shift, Ctrl or Alt held and
// Num Lock off, as INT 16h AH=00h gives it in AL; 0 for keys without one
// (shifts, locks, function keys, the keypad's cursor keys).
// clang-format off
constexpr std::uint8_t plain_char[128] = {
    //  0     1     2     3     4     5     6     7     8     9     A     B     C     D     E     F
    0,    27,   '1',  '2',  '3',  '4',  '5',  '6',  '7',  '8',  '9',  '0',  '-',  '=',  8,    9,    // 0x00
    'q',  'w',  'e',  'r',  't',  'y',  'u',  'i',  'o',  'p',  '[',  ']',  13,   0,    'a',  's',  // 0x10
    'd',  'f',  'g',  'h',  'j',  'k',  'l',  ';',  '\'', '`',  0,    '\\', 'z',  'x',  'c',  'v',  // 0x20
    'b',  'n',  'm',  ',',  '.',  '/',  0,    '*',  0,    ' ',  0,    0,    0,    0,    0,    0,    // 0x30
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    '-',  0,    0,    0,    '+',  0,    // 0x40
    0,    0,    0,    0,    0,    0,    '\\', 0,    0,    0,    0,    0,    0,    0,    0,    0,    // 0x50
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    // 0x60
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    // 0x70
};
// clang-format on

void bios_push(std::uint8_t code) {
    if (bios_count == bios_buffer_keys) return;
    bios_buffer[(bios_head + bios_count) % bios_buffer_keys] = code;
    ++bios_count;
}

// The BIOS's own keyboard handler, reduced to what read_key returns.
void bios_byte(std::uint8_t byte) {
    if (pause_bytes_left > 0) { // E1 1D 45 / E1 9D C5: Pause, never buffered
        --pause_bytes_left;
        return;
    }
    if (byte == 0xE1) {
        pause_bytes_left = 2;
        return;
    }
    if (byte == 0xE0) {
        after_e0 = true;
        return;
    }
    bool extended = after_e0;
    after_e0 = false;
    if (byte & 0x80) return; // releases put nothing in the buffer
    if (!extended) {
        bios_push(plain_char[byte]);
        return;
    }
    // E0 2A / E0 36 are the shifts the keyboard fakes around the cursor
    // block and Print Screen: no key of their own.
    if (byte == 0x2A || byte == 0x36) return;
    // AH=00h folds keypad Enter and keypad / onto the main keys' characters
    // and gives 0 for the other extended keys (the cursor block, right Ctrl
    // and Alt, the Windows keys).
    if (byte == 0x1C)
        bios_push(13);
    else if (byte == 0x35)
        bios_push('/');
    else
        bios_push(0);
}

} // namespace

void install_key_table() {
    key_table.fill(0);
    made_this_pass.fill(false);
    release_held_back.fill(false);
    modified_this_pass.fill(false);
    installed = true;
}

void remove_key_table() {
    installed = false;
    // Whatever the BIOS was in the middle of before the table came in is long over.
    after_e0 = false;
    pause_bytes_left = 0;
}

bool key_table_installed() { return installed; }

void keyboard_byte(std::uint8_t byte) {
    if (installed) {
        // Every byte by itself: a prefix reads as the release of 0x60/0x61, and
        // a cursor-block key lands on its keypad twin's entry.
        const std::uint8_t code = byte & 0x7F;
        if (byte < 0x80) {
            const bool went_down = !key_table[code] || release_held_back[code];
            if (went_down && !is_modifier(code))
                for (std::uint8_t m : modifiers)
                    if (key_table[m] && !release_held_back[m]) modified_this_pass[m] = true;
            key_table[code] = 1;
            made_this_pass[code] = true;
            release_held_back[code] = false;
        } else if ((made_this_pass[code] || modified_this_pass[code]) && key_table[code]) {
            release_held_back[code] = true;
        } else {
            key_table[code] = 0;
        }
        return;
    }
    bios_byte(byte);
}

void end_key_pass() {
    for (std::size_t code = 0; code < key_table.size(); ++code) {
        if (release_held_back[code]) key_table[code] = 0;
        release_held_back[code] = false;
        made_this_pass[code] = false;
        modified_this_pass[code] = false;
    }
}

int key_waiting() { return bios_count > 0 ? 1 : 0; }

std::uint8_t read_key() {
    if (bios_count == 0) return 0;
    std::uint8_t code = bios_buffer[bios_head];
    bios_head = (bios_head + 1) % bios_buffer_keys;
    --bios_count;
    return code;
}

#pragma once
// The emulated keyboard: a table of keys held down, fed with set 1 scan code
// bytes as a PC keyboard sends them, and a queue of key presses standing in
// for the BIOS keyboard buffer. It knows nothing of the host: the platform
// calls keyboard_byte() with each byte, and the flow reads the table and the
// queue. Nothing here blocks or pumps; the one wait for a key lives in the
// flow.
#include <array>
#include <cstdint>
#include <vector>

using KeyTable = std::array<std::uint8_t, 128>;
extern KeyTable key_table;

// Scan codes the program reads.
enum ScanCode : std::uint8_t {
    scan_esc = 1,
    scan_7 = 8,
    scan_8 = 9,
    scan_9 = 10,
    scan_0 = 11,
    scan_minus = 12,
    scan_equals = 13,
    scan_t = 20,
    scan_left_bracket = 26,
    scan_right_bracket = 27,
    scan_enter = 28,
    scan_a = 30,
    scan_s = 31,
    scan_d = 32,
    scan_f = 33,
    scan_g = 34,
    scan_l = 38,
    scan_left_shift = 42,
    scan_b = 48,
    scan_right_shift = 54,
    scan_alt = 56,
    scan_f1 = 59,
    scan_home = 71,
    scan_up = 72,
    scan_page_up = 73,
    scan_left = 75,
    scan_keypad_5 = 76,
    scan_right = 77,
    scan_down = 80,
    scan_page_down = 81,
    scan_backspace = 14,
    scan_ctrl = 29, // left Ctrl, and right Ctrl behind its E0 prefix
    scan_z = 44,
};

// One step of a held-key script: these scan codes held (all others
// released) for `passes` frames of the view.
struct KeyStep {
    std::vector<std::uint8_t> held;
    int passes = 1;
};

// Clears every entry, then the table takes the bytes until removed.
void install_key_table();
// The table keeps its last values; bytes go to the press queue again.
void remove_key_table();
bool key_table_installed();

// One byte from the keyboard, as IRQ 1 would read it from port 0x60. While
// the table is installed it updates key_table; otherwise make codes become
// presses in the queue. A key that goes down and up again before the view
// next ends a pass stays 1 in the table until then, so a tap shorter than a
// frame still acts once. So do the modifiers (Shift, Ctrl, Alt) that were
// down as another key went down: their release waits for that pass too.
void keyboard_byte(std::uint8_t byte);

// The view has read the table for this pass: releases held back for taps
// take effect now.
void end_key_pass();

// 1 when a key press is waiting (it stays queued), else 0. The queue holds
// 15 presses, as the BIOS's does.
int key_waiting();
// Takes the next press and returns its character code: the key's unshifted
// ASCII, or 0 for a key without one (cursor keys, shifts, function keys).
// Returns 0 when nothing is waiting; it never waits.
std::uint8_t read_key();

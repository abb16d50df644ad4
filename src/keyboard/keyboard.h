#pragma once
// The table of keys held down, fed with set 1 scan code bytes as a PC
// keyboard sends them, and a queue of key presses standing in for the BIOS
// keyboard buffer.
#include <array>
#include <cstdint>

using KeyTable = std::array<std::uint8_t, 128>;
extern KeyTable key_table;

// Scan codes the program reads.
enum ScanCode : std::uint8_t {
    scan_esc = 1, scan_enter = 28, scan_b = 48, scan_alt = 56, scan_home = 71,
    scan_up = 72, scan_page_up = 73, scan_left = 75, scan_keypad_5 = 76,
    scan_right = 77, scan_down = 80, scan_page_down = 81,
};

void install_key_table();
void remove_key_table();
bool key_table_installed();

// One byte from the keyboard, as IRQ 1 would read it from port 0x60. While
// the table is installed it updates key_table; otherwise make codes become
// presses in the BIOS queue.
void keyboard_byte(std::uint8_t byte);

// 1 when a key press is waiting (it stays queued), else 0. Pumps the
// platform's input first. The queue holds 15 presses, as the BIOS's does.
int key_waiting();
// Takes the next press, waiting for one; returns its character code: the
// key's unshifted ASCII, or 0 for a key without one (cursor keys, shifts,
// function keys). Returns 0 without a press once a quit is requested.
std::uint8_t read_key();

#include "keyboard/keyboard.h"
KeyTable key_table{};
void install_key_table() {}
void remove_key_table() {}
bool key_table_installed() { return false; }
void keyboard_byte(std::uint8_t) {}
int key_waiting() { return 0; }
std::uint8_t read_key() { return 0; }

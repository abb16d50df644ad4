#pragma once
// Translation of SDL key events into the set 1 scan code bytes that a PC
// keyboard sends for the same key.
#include <SDL_scancode.h>

#include <cstddef>
#include <cstdint>

// Writes the bytes for one key going down (make) or up (break) into `out`
// and returns how many (0 for a key a PC keyboard does not have). A key
// repeat is sent as another make. At most 4 bytes.
std::size_t sdl_key_bytes(SDL_Scancode key, bool down, std::uint8_t out[4]);

#include "platform/sdl_keys.h"
std::size_t sdl_key_bytes(SDL_Scancode, bool, std::uint8_t*) { return 0; }

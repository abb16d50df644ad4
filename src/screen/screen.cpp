#include "screen/screen.h"
std::uint16_t buffered = 0;
std::uint8_t* display_memory = nullptr;
std::uint8_t* draw_target = nullptr;
bool set_video_mode(std::uint16_t) { return false; }
const char* video_mode_error() { return "not built yet"; }
std::uint16_t open_screen_buffer() { return 1; }
void close_screen_buffer() {}
void present_screen() {}
void clear_screen(std::uint16_t) {}
void set_palette(const Palette&) {}

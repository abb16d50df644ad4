#include "screen/screen.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "screen/screen_memory.h"

std::uint16_t buffered = 0;
std::uint8_t* display_memory = nullptr;
std::uint8_t* draw_target = nullptr;

void* (*screen_block_allocate)(std::size_t bytes) = std::malloc;
void (*screen_block_release)(void* block) = std::free;

namespace {

std::uint8_t* block = nullptr;
std::string mode_error;

// The display memory pointer is the platform's frame; platform() sets it.
std::uint8_t* display() {
    platform();
    return display_memory;
}

} // namespace

bool set_video_mode(std::uint16_t mode) {
    Platform& p = platform();
    display_memory = p.frame();
    if (mode == mode_graphics) {
        std::string why;
        if (!p.open_display(why)) {
            mode_error = why.empty() ? "cannot open the display" : why;
            return false;
        }
        mode_error.clear();
        return true;
    }
    if (mode == mode_text) p.close_display();
    // The BIOS ignores modes it has not got; so does this display.
    return true;
}

const char* video_mode_error() { return mode_error.c_str(); }

std::uint16_t open_screen_buffer() {
    if (buffered == 1) return 2;
    void* taken = screen_block_allocate(screen_block_bytes);
    if (!taken) {
        draw_target = display();
        return 1;
    }
    block = static_cast<std::uint8_t*>(taken);
    draw_target = block;
    buffered = 1;
    return 0;
}

void close_screen_buffer() {
    if (buffered == 1) {
        screen_block_release(block);
        block = nullptr;
    }
    buffered = 0;
    draw_target = display();
}

void present_screen() {
    Platform& p = platform();
    if (buffered == 1 && display_memory) std::memcpy(display_memory, draw_target, screen_bytes);
    // Shown in both states: in Direct the drawing went straight into the
    // frame, and a windowed display only shows what it is told to.
    p.show_frame();
    p.pump_input();
}

void clear_screen(std::uint16_t colour) {
    if (!draw_target) return;
    std::memset(draw_target, colour & 0xFF, screen_bytes);
}

void set_palette(const Palette& palette) { platform().load_palette(palette.data()); }

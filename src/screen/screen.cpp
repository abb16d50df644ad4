#include "screen/screen.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "screen/screen_memory.h"
#include "screen/video.h"

std::uint16_t buffered = 0;
std::uint8_t* display_memory = nullptr;
std::uint8_t* draw_target = nullptr;

void* (*screen_block_allocate)(std::size_t bytes) = std::malloc;
void (*screen_block_release)(void* block) = std::free;

namespace {

std::uint8_t* block = nullptr;

// Stands in until a device is attached: a frame to draw into, no display.
class NoDisplay final : public VideoDevice {
  public:
    Outcome<> open_display() override { return {}; }
    void close_display() override {}
    std::uint8_t* frame() override { return frame_; }
    void show_frame() override {}
    void load_palette(const std::uint8_t*) override {}

  private:
    std::uint8_t frame_[screen_bytes] = {};
};

VideoDevice* attached = nullptr;

VideoDevice& device() {
    if (!attached) attach_video(nullptr);
    return *attached;
}

std::uint8_t* display() {
    device();
    return display_memory;
}

} // namespace

void attach_video(VideoDevice* d) {
    static NoDisplay none;
    std::uint8_t* old_frame = display_memory;
    attached = d ? d : &none;
    display_memory = attached->frame();
    // A Direct screen buffer is the display itself, so it follows the frame.
    if (draw_target && draw_target == old_frame) draw_target = display_memory;
}

Outcome<> set_video_mode(std::uint16_t mode) {
    VideoDevice& d = device();
    if (mode == mode_graphics) {
        Outcome<> opened = d.open_display();
        if (!opened && opened.reason.empty()) opened.reason = "cannot open the display";
        return opened;
    }
    if (mode == mode_text) d.close_display();
    // The BIOS ignores modes it has not got; so does this display.
    return {};
}

Buffering open_screen_buffer() {
    if (buffered == 1) return Buffering::already_open;
    void* taken = screen_block_allocate(screen_block_bytes);
    if (!taken) {
        draw_target = display();
        return Buffering::direct;
    }
    block = static_cast<std::uint8_t*>(taken);
    draw_target = block;
    buffered = 1;
    return Buffering::off_screen;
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
    VideoDevice& d = device();
    if (buffered == 1 && display_memory) std::memcpy(display_memory, draw_target, screen_bytes);
    // Shown in both states: in Direct the drawing went straight into the
    // frame, and a windowed display only shows what it is told to.
    d.show_frame();
}

void clear_screen(std::uint16_t colour) {
    if (!draw_target) return;
    std::memset(draw_target, colour & 0xFF, screen_bytes);
}

namespace {
Palette last_palette{};
} // namespace

void set_palette(const Palette& palette) {
    last_palette = palette;
    device().load_palette(palette.data());
}

const Palette& shown_palette() { return last_palette; }

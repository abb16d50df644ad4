#pragma once
// The 320x200 256-colour display, the screen buffer and the palette. Every
// drawing operation writes through draw_target: an off-screen block while
// one is held (Buffered), the display's own frame otherwise (Direct).
// present_screen shows the frame and does nothing else: it never reads
// input, so the loop that calls it decides when input is pumped.
#include <cstdint>
#include <string>

#include "base/result.h"
#include "image/image.h"

inline constexpr int screen_width = 320;
inline constexpr int screen_height = 200;
inline constexpr int screen_bytes = screen_width * screen_height; // 64,000

// A rectangle of screen pixels by its two inclusive corners.
struct ScreenRect {
    std::int16_t left, top, right, bottom;
    constexpr int width() const { return right - left + 1; }
    constexpr int height() const { return bottom - top + 1; }
};

// The 128x64 window whose pixels become the calculator picture, and the two
// one-pixel frames around it.
inline constexpr ScreenRect capture_rect{97, 69, 224, 132};
inline constexpr ScreenRect inner_frame{96, 68, 225, 133};
inline constexpr ScreenRect outer_frame{95, 67, 226, 134};

inline constexpr std::uint16_t mode_graphics = 0x13; // 320x200, 256 colours
inline constexpr std::uint16_t mode_text = 3;        // back to the terminal

// 1 while the off-screen block is allocated and is the drawing target.
extern std::uint16_t buffered;
// The frame the display shows (the platform's 64,000 bytes).
extern std::uint8_t* display_memory;
// First byte of the current screen buffer: the off-screen block or
// display_memory; null until open_screen_buffer. These three are the
// emulated machine's screen, owned here; whoever draws elsewhere for a while
// (a test's guarded block, a benchmark's) swaps draw_target through
// ScopedValue.
extern std::uint8_t* draw_target;

// 0x13 opens the attached device's display, 3 closes it; other modes do
// nothing. A failure, with a one-line reason, only when the graphics display
// cannot be opened.
Outcome<> set_video_mode(std::uint16_t mode);

// What open_screen_buffer did.
enum class Buffering : std::uint8_t {
    off_screen,   // the off-screen block is the drawing target
    direct,       // no memory: drawing goes to display memory
    already_open, // nothing changed
};
Buffering open_screen_buffer();
// Releases the block if one is held; the drawing target is display memory
// afterwards in every case.
void close_screen_buffer();
// Buffered: copies the 64,000 bytes to display memory. In both states the
// device is then told to show its frame.
void present_screen();
// All 64,000 bytes of the screen buffer to the low byte of `colour`.
void clear_screen(std::uint16_t colour);
// The 768 bytes to the device's DAC, as they are.
void set_palette(const Palette& palette);
// The palette last set, as the display shows the frame with it.
const Palette& shown_palette();

#pragma once
// The video card as the screen sees it: a 320x200 indexed display with a
// 64,000-byte frame and a 256-entry DAC. The screen drives whatever device is
// attached and knows nothing of the host; the platform layer provides one
// (a window, or a headless twin) and attaches it.
#include <cstdint>
#include <string>

#include "base/result.h"

class VideoDevice {
  public:
    virtual ~VideoDevice() = default;

    // Opens the 320x200 indexed display. A failure with a one-line reason
    // when no display can be had. Opening an open display does nothing and
    // succeeds.
    virtual Outcome<> open_display() = 0;

    // Closes the display (back to the terminal). Safe when already closed.
    virtual void close_display() = 0;

    // The 64,000-byte frame (row stride 320) that the display shows. Valid
    // and writable for the device's whole life, open or not, and always the
    // same address.
    virtual std::uint8_t* frame() = 0;

    // The frame's contents may have changed: show them. Paced where the
    // display is real (about 70 per second); returns at once headless. Does
    // nothing to the screen while the display is closed. Never reads input.
    virtual void show_frame() = 0;

    // Loads 256 entries of three 6-bit levels (768 bytes, r g b per entry).
    // Values are taken modulo 64, as the DAC keeps only 6 bits. Kept while
    // the display is closed and used when it opens.
    virtual void load_palette(const std::uint8_t* levels) = 0;
};

// The device the screen drives from now on; null attaches a built-in device
// with a frame and no display, so no caller ever reaches through a null
// pointer. display_memory follows the device's frame, and so does a Direct
// draw_target.
void attach_video(VideoDevice* device);

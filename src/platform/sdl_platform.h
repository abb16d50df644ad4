#pragma once
// The platform with a real window, through SDL2: the 320x200 frame scaled by
// a whole factor, nearest-neighbour, letterboxed; F11 toggles fullscreen.
#include <SDL.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

// Converts a 320x200 frame of palette indices to ARGB8888 rows `pitch` bytes
// apart, through a table of 256 colours.
void frame_to_argb(const std::uint8_t* frame, const std::array<std::uint32_t, 256>& colours,
                   void* pixels, int pitch);

class SdlPlatform final : public Platform {
public:
    SdlPlatform();
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    // Opens a window (3x, 960x600, or the largest whole factor that fits the
    // desktop). False with a reason naming SDL's error when none can be had.
    bool open_display(std::string& why) override;
    // Destroys the window and quits SDL's video, so the terminal is ours again.
    void close_display() override;
    std::uint8_t* frame() override { return frame_.data(); }
    // Converts the frame through the palette, presents it, and paces to
    // about 70 frames a second unless vsync already does.
    void show_frame() override;
    void load_palette(const std::uint8_t* levels) override;
    void pump_input() override;
    void wait_input() override;

    // Pacing on (the default) or off (benchmarks). TINTCROP_NO_PACING=1 in
    // the environment turns it off at open, vsync included.
    void set_pacing(bool on) { pacing_ = on; }
    bool pacing() const { return pacing_; }
    // Whether the renderer waits for the display's retrace, and its refresh
    // rate in Hz (0 when the display does not say).
    bool vsync() const { return vsync_; }
    int refresh_rate() const { return refresh_rate_; }
    // Whether the timer paces show_frame (vsync absent or far from 70 Hz).
    bool timer_paced() const { return pacing_ && timer_paced_; }
    const char* renderer_name() const;

    bool display_open() const { return window_ != nullptr; }
    // The upload half of show_frame: the frame through the palette into the
    // window's texture, without rendering or presenting it.
    void upload();
    // The colour a palette index is shown in, as ARGB8888.
    std::uint32_t colour_of(std::uint8_t index) const { return lut_[index]; }

    // Renders the last shown frame again and reads the window's pixels back
    // (ARGB8888, row-major, w * h entries). False when no window is open.
    bool read_window_pixels(std::vector<std::uint32_t>& pixels, int& w, int& h);
    // SDL's id for the window (for events), and the X11 window id for
    // xdotool; 0 when there is no window or it is not on X11.
    std::uint32_t window_id() const;
    unsigned long x11_window() const;

private:
    struct WindowGone { void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); } };
    struct RendererGone { void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); } };
    struct TextureGone { void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); } };

    void render();
    void pace();
    void release_held_keys();
    void key_event(const SDL_KeyboardEvent& key);
    void toggle_fullscreen();

    std::array<std::uint8_t, 64000> frame_{};
    std::array<std::uint8_t, 768> levels_{};
    std::array<std::uint32_t, 256> lut_{};
    std::unique_ptr<SDL_Window, WindowGone> window_;
    std::unique_ptr<SDL_Renderer, RendererGone> renderer_;
    std::unique_ptr<SDL_Texture, TextureGone> texture_;
    bool video_started_ = false;
    bool pacing_ = true;
    bool vsync_ = false;
    bool timer_paced_ = true;
    int refresh_rate_ = 0;
    std::uint64_t next_deadline_ = 0; // performance counter ticks; 0: none yet
    // SDL keys this platform has sent a make for and no break since.
    std::bitset<SDL_NUM_SCANCODES> down_;
};

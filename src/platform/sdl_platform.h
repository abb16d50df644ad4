#pragma once
// The platform with a real window, through SDL2: the 320x200 frame scaled by
// a whole factor, nearest-neighbour, letterboxed; F11 toggles fullscreen.
// Left-button drags, wheel notches (and where the pointer was at them) and
// button presses are gathered in screen pixels through the same
// letterboxing, at any window size and in fullscreen.
// Only a driver that shows a window to a person counts as a display: SDL's
// offscreen and dummy drivers are refused unless SDL_VIDEODRIVER asks for
// them (tests and benchmarks do). A frame is uploaded and presented only
// when it or the palette changed, or the window needs repainting; pacing
// goes on either way.
#include "platform/sdl_calls.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "screen/screen.h"

// Converts a 320x200 frame of palette indices to ARGB8888 rows `pitch` bytes
// apart, through a table of 256 colours.
void frame_to_argb(const std::uint8_t* frame, const std::array<std::uint32_t, 256>& colours, void* pixels,
                   int pitch);

// Where the 320x200 screen is drawn in an output of output_w x output_h
// pixels: scaled by the largest whole factor that fits (at least 1), centred.
struct Letterbox {
    int left = 0;
    int top = 0;
    int scale = 1;
};
Letterbox letterbox_for(int output_w, int output_h);

// The screen pixel whose square holds a point of the window, the point in
// window coordinates (those of mouse events) of a window_w x window_h window
// whose output has output_w x output_h pixels (more on a high-density
// display). Points in the letterbox give pixels outside 0..319, 0..199.
struct ScreenPoint {
    int x = 0;
    int y = 0;
};
ScreenPoint screen_point_at(int window_x, int window_y, int window_w, int window_h, int output_w,
                            int output_h);

class SdlPlatform final : public Platform {
  public:
    SdlPlatform();
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    // Opens a window (3x, 960x600, or the largest whole factor that fits the
    // desktop). A failure with a one-line reason (which display was tried, what
    // to do) when none can be had.
    Outcome<> open_display() override;
    // Destroys the window and quits SDL's video, so the terminal is ours again.
    void close_display() override;
    std::uint8_t* frame() override { return frame_.data(); }
    // Converts the frame through the palette and presents it when anything
    // changed, and paces to about 70 frames a second (vsync where it is
    // near that rate and a frame was presented, a timer otherwise).
    void show_frame() override;
    void load_palette(const std::uint8_t* levels) override;
    void pump_input() override;
    void wait_input() override;
    PointerInput take_pointer() override;
    // The window's caption, when a window is open.
    void set_title(const std::string& title) override;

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
    // Frames presented since the window opened (repaints included).
    int presents() const { return presents_; }

    // Renders the last shown frame again and reads the window's pixels back
    // (ARGB8888, row-major, w * h entries). False when no window is open.
    bool read_window_pixels(std::vector<std::uint32_t>& pixels, int& w, int& h);
    // SDL's id for the window (for events); 0 when there is no window.
    std::uint32_t window_id() const;

  private:
    struct WindowGone {
        void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
    };
    struct RendererGone {
        void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
    };
    struct TextureGone {
        void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    };

    void render();
    void present();
    void pace(bool presented);
    void release_held_keys();
    void key_event(const SDL_KeyboardEvent& key);
    void toggle_fullscreen();
    Letterbox current_letterbox() const;
    ScreenPoint pointer_pixel(int window_x, int window_y) const;
    void mouse_button(const SDL_MouseButtonEvent& button);
    void mouse_motion(const SDL_MouseMotionEvent& motion);
    void mouse_wheel(const SDL_MouseWheelEvent& wheel);

    std::array<std::uint8_t, screen_bytes> frame_{};
    std::array<std::uint8_t, screen_bytes> uploaded_{}; // the frame in the texture
    std::array<std::uint32_t, 256> lut_{};
    bool stale_ = true;   // the texture does not hold frame_ through lut_
    bool repaint_ = true; // the window must be drawn again
    int presents_ = 0;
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
    // A left-button drag: the screen pixel under the pointer when last seen.
    bool dragging_ = false;
    ScreenPoint drag_last_;
    PointerInput pointer_;
    // The screen pixel under the pointer when last seen over the window.
    bool pointer_known_ = false;
    ScreenPoint pointer_at_;
    float wheel_rest_ = 0; // part of a notch from smooth-scrolling devices
};

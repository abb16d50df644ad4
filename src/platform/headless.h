#pragma once
// A platform with no window: the frame and palette can be read back, key
// events come from a test or a script of held keys, pointer input from a
// test, and the last title set is kept for a test to read.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "screen/screen.h"

class HeadlessPlatform final : public Platform {
  public:
    // Succeeds unless refuse_display() was called.
    Outcome<> open_display() override;
    void close_display() override;
    std::uint8_t* frame() override { return frame_.data(); }
    // Copies the frame to shown() while the display is open, and counts the
    // frame for the held-key script (see set_script). Never waits, and reads
    // no input.
    void show_frame() override;
    void load_palette(const std::uint8_t* levels) override;
    // Advances the held-key script by the frames shown since the last pump,
    // then delivers the bytes queued by push_bytes, in order.
    void pump_input() override;
    // Pumps; then, unless quit is requested, presses and releases Space
    // (0x39, 0xB9) when no BIOS key press is waiting, so a wait never hangs.
    void wait_input() override;

    // Queues raw scan code bytes, delivered at the next pump.
    void push_bytes(const std::vector<std::uint8_t>& bytes);

    // Adds to the pointer input the next take_pointer() returns.
    void push_pointer(const PointerInput& input);
    PointerInput take_pointer() override;

    void set_title(const std::string& title) override;
    const std::string& title() const { return title_; }
    int titles_set() const { return titles_set_; }

    // Held-key script: each step lists the scan codes held (others released)
    // for the next `passes` frames shown while the key table is installed
    // (a step with passes below 1 is skipped). At the pump after each such
    // frame the platform sends breaks for keys it held before and not now,
    // and makes for every key now held (as the keyboard repeats a held key),
    // so the table then holds exactly the step's keys. When the steps run out
    // during the view, Esc is pressed and let go on alternate frames (the
    // other held keys stay down), so the view ends wherever it stands, the
    // help shown or not. Without a script nothing is sent.
    void set_script(std::vector<KeyStep> steps);
    // Whether every step of the script has had its frames.
    bool script_done() const { return scripted_ && step_ >= steps_.size(); }

    // Makes open_display fail with `why` (for the way out when no display
    // can be had); an empty reason lets it succeed again.
    void refuse_display(std::string why) { refusal_ = std::move(why); }

    bool display_open() const { return open_; }
    int frames_shown() const { return frames_shown_; }
    // The last 768 bytes loaded, as sent (a real DAC would keep 6 bits).
    const std::array<std::uint8_t, 768>& palette() const { return palette_; }
    int palette_loads() const { return palette_loads_; }
    const std::array<std::uint8_t, screen_bytes>& shown() const { return shown_; }

  private:
    void advance_script();

    std::array<std::uint8_t, screen_bytes> frame_{};
    std::array<std::uint8_t, screen_bytes> shown_{}; // the frame at the last show_frame
    std::array<std::uint8_t, 768> palette_{};
    std::deque<std::uint8_t> pending_;
    std::string refusal_;
    PointerInput pointer_;
    std::string title_;
    int titles_set_ = 0;
    bool open_ = false;
    int frames_shown_ = 0;
    int palette_loads_ = 0;
    bool scripted_ = false;
    std::vector<KeyStep> steps_;
    std::size_t step_ = 0;
    int step_passes_ = 0;       // frames the current step has had
    int script_frames_due_ = 0; // frames shown for the script since the last pump
    std::vector<std::uint8_t> held_;
};

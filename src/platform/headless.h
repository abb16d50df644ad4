#pragma once
// A platform with no window: the frame and palette can be read back, and key
// events come from a test or a script of held keys.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

class HeadlessPlatform final : public Platform {
public:
    bool open_display(std::string& why) override;
    void close_display() override;
    std::uint8_t* frame() override { return frame_.data(); }
    void show_frame() override;
    void load_palette(const std::uint8_t* levels) override;
    void pump_input() override;
    void wait_input() override;

    // Queues raw scan code bytes, delivered at the next pump.
    void push_bytes(const std::vector<std::uint8_t>& bytes);

    // Held-key script: each step lists the scan codes held (others released)
    // for the next `passes` frames shown while the key table is installed.
    // When the steps run out during the view, Esc is pressed.
    struct Step {
        std::vector<std::uint8_t> held;
        int passes = 1;
    };
    void set_script(std::vector<Step> steps);

    bool display_open() const { return open_; }
    int frames_shown() const { return frames_shown_; }
    const std::array<std::uint8_t, 768>& palette() const { return palette_; }
    const std::array<std::uint8_t, 64000>& shown() const { return shown_; }

private:
    std::array<std::uint8_t, 64000> frame_{};
    std::array<std::uint8_t, 64000> shown_{}; // the frame at the last show_frame
    std::array<std::uint8_t, 768> palette_{};
    std::deque<std::uint8_t> pending_;
    bool open_ = false;
    int frames_shown_ = 0;
    bool scripted_ = false;
    std::vector<Step> steps_;
    std::size_t step_ = 0;
    int step_passes_ = 0;
    std::vector<std::uint8_t> held_;
};

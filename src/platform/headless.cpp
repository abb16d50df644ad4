#include "platform/headless.h"

#include <algorithm>

namespace {

constexpr std::uint8_t space_make = 0x39;
constexpr std::uint8_t break_bit = 0x80;

} // namespace

Outcome<> HeadlessPlatform::open_display() {
    if (!refusal_.empty()) return failure(refusal_);
    open_ = true;
    return {};
}

void HeadlessPlatform::close_display() { open_ = false; }

void HeadlessPlatform::show_frame() {
    if (open_) {
        shown_ = frame_;
        ++frames_shown_;
    }
    // The script's keys for this frame arrive at the next pump, where input
    // is read; a frame shown before the view's key table is none of its.
    if (scripted_ && key_table_installed()) ++script_frames_due_;
}

void HeadlessPlatform::advance_script() {
    while (step_ < steps_.size() && step_passes_ >= steps_[step_].passes) {
        ++step_;
        step_passes_ = 0;
    }
    if (step_ >= steps_.size()) {
        // Esc goes down and up again, frame by frame: an Esc that closes the
        // help counts only once let go, and the next one then ends the view.
        const auto esc = std::find(held_.begin(), held_.end(), scan_esc);
        if (esc != held_.end()) {
            held_.erase(esc);
            keyboard_byte(static_cast<std::uint8_t>(scan_esc | break_bit));
        } else {
            held_.push_back(scan_esc);
            keyboard_byte(scan_esc);
        }
        return;
    }
    const std::vector<std::uint8_t>& now = steps_[step_].held;
    for (std::uint8_t code : held_)
        if (std::find(now.begin(), now.end(), code) == now.end())
            keyboard_byte(static_cast<std::uint8_t>(code | break_bit));
    for (std::uint8_t code : now) keyboard_byte(code);
    held_ = now;
    ++step_passes_;
}

void HeadlessPlatform::load_palette(const std::uint8_t* levels) {
    // Kept as sent, as a logic analyser on the DAC port would see them.
    std::copy(levels, levels + palette_.size(), palette_.begin());
    ++palette_loads_;
}

void HeadlessPlatform::pump_input() {
    if (key_table_installed())
        for (; script_frames_due_ > 0; --script_frames_due_) advance_script();
    script_frames_due_ = 0;
    while (!pending_.empty()) {
        std::uint8_t byte = pending_.front();
        pending_.pop_front();
        keyboard_byte(byte);
    }
}

void HeadlessPlatform::wait_input() {
    pump_input();
    if (quit_requested()) return;
    if (key_waiting() == 0) {
        keyboard_byte(space_make);
        keyboard_byte(space_make | break_bit);
    }
}

void HeadlessPlatform::push_bytes(const std::vector<std::uint8_t>& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

void HeadlessPlatform::push_pointer(const PointerInput& input) {
    pointer_.drag_x += input.drag_x;
    pointer_.drag_y += input.drag_y;
    pointer_.wheel += input.wheel;
    if (input.wheel != 0) {
        pointer_.wheel_x = input.wheel_x;
        pointer_.wheel_y = input.wheel_y;
    }
    pointer_.clicks += input.clicks;
    pointer_.held = pointer_.held || input.held;
}

PointerInput HeadlessPlatform::take_pointer() {
    PointerInput taken = pointer_;
    pointer_ = {};
    return taken;
}

void HeadlessPlatform::set_title(const std::string& title) {
    title_ = title;
    ++titles_set_;
}

void HeadlessPlatform::set_script(std::vector<KeyStep> steps) {
    steps_ = std::move(steps);
    scripted_ = true;
    step_ = 0;
    step_passes_ = 0;
    script_frames_due_ = 0;
    held_.clear();
}

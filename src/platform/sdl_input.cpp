// The window's input: SDL's key, mouse and window events turned into the
// emulated keyboard's scan code bytes and the pointer's totals, read when
// the loop pumps them and at no other time.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "keyboard/keyboard.h"
#include "platform/sdl_keys.h"
#include "platform/sdl_platform.h"

namespace {

// The longest one wait for input lasts before the loop looks again.
constexpr int wait_ms = 50;

// Pointer totals stay far from int's limits, however long nobody takes them.
constexpr long long pointer_limit = 1 << 24;
void add_capped(int& total, long long by) {
    total = static_cast<int>(std::clamp(static_cast<long long>(total) + by, -pointer_limit, pointer_limit));
}

} // namespace

void SdlPlatform::key_event(const SDL_KeyboardEvent& key) {
    SDL_Scancode code = key.keysym.scancode;
    bool down = key.type == SDL_KEYDOWN;
    if (code == SDL_SCANCODE_F11) {
        if (down && !key.repeat) toggle_fullscreen();
        return;
    }
    // A held key's auto-repeat is no new press: with the table out it would
    // reach the press queue and end the completion screen by itself.
    if (key.repeat && !key_table_installed()) return;
    std::uint8_t bytes[4];
    std::size_t n = sdl_key_bytes(code, down, bytes);
    if (n == 0) return;
    if (code >= 0 && code < SDL_NUM_SCANCODES) down_[code] = down;
    for (std::size_t i = 0; i < n; ++i) keyboard_byte(bytes[i]);
}

void SdlPlatform::release_held_keys() {
    for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
        if (!down_[code]) continue;
        std::uint8_t bytes[4];
        std::size_t n = sdl_key_bytes(static_cast<SDL_Scancode>(code), false, bytes);
        for (std::size_t i = 0; i < n; ++i) keyboard_byte(bytes[i]);
    }
    down_.reset();
}

ScreenPoint SdlPlatform::pointer_pixel(int window_x, int window_y) const {
    int window_w = 0, window_h = 0, output_w = 0, output_h = 0;
    SDL_GetWindowSize(window_.get(), &window_w, &window_h);
    if (SDL_GetRendererOutputSize(renderer_.get(), &output_w, &output_h) != 0) {
        output_w = window_w;
        output_h = window_h;
    }
    return screen_point_at(window_x, window_y, window_w, window_h, output_w, output_h);
}

void SdlPlatform::mouse_button(const SDL_MouseButtonEvent& button) {
    if (!window_) return;
    const ScreenPoint at = pointer_pixel(button.x, button.y);
    pointer_at_ = at;
    pointer_known_ = true;
    if (button.type == SDL_MOUSEBUTTONDOWN) add_capped(pointer_.clicks, 1);
    if (button.button != SDL_BUTTON_LEFT) return;
    if (button.type == SDL_MOUSEBUTTONDOWN) {
        dragging_ = true;
        pointer_.held = true;
    } else if (dragging_) {
        add_capped(pointer_.drag_x, at.x - drag_last_.x);
        add_capped(pointer_.drag_y, at.y - drag_last_.y);
        dragging_ = false;
    }
    drag_last_ = at;
}

void SdlPlatform::mouse_motion(const SDL_MouseMotionEvent& motion) {
    if (!window_) return;
    pointer_at_ = pointer_pixel(motion.x, motion.y);
    pointer_known_ = true;
    if (!dragging_) return;
    // A release we never saw (the button let go elsewhere) ends the drag.
    if (!(motion.state & SDL_BUTTON_LMASK)) {
        dragging_ = false;
        return;
    }
    // Differences of the pixel under the pointer add up to where it is now,
    // so movements smaller than a screen pixel are never lost.
    const ScreenPoint at = pointer_pixel(motion.x, motion.y);
    add_capped(pointer_.drag_x, at.x - drag_last_.x);
    add_capped(pointer_.drag_y, at.y - drag_last_.y);
    drag_last_ = at;
}

void SdlPlatform::mouse_wheel(const SDL_MouseWheelEvent& wheel) {
    float notches = wheel.preciseY;
    if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    // Smooth-scrolling devices send parts of a notch; whole ones count.
    wheel_rest_ += notches;
    const float whole = std::trunc(wheel_rest_);
    wheel_rest_ -= whole;
    if (whole == 0) return;
    add_capped(pointer_.wheel, static_cast<long long>(whole));
    // The wheel zooms about the pointer: where it is, even before it moved
    // over the window.
    if (!pointer_known_ && window_) {
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        pointer_at_ = pointer_pixel(x, y);
        pointer_known_ = true;
    }
    pointer_.wheel_x = pointer_at_.x;
    pointer_.wheel_y = pointer_at_.y;
}

PointerInput SdlPlatform::take_pointer() {
    PointerInput taken = pointer_;
    pointer_ = {};
    pointer_.held = dragging_;
    return taken;
}

void SdlPlatform::pump_input() {
    if (video_started_) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: key_event(event.key); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: mouse_button(event.button); break;
            case SDL_MOUSEMOTION: mouse_motion(event.motion); break;
            case SDL_MOUSEWHEEL: mouse_wheel(event.wheel); break;
            case SDL_QUIT: request_quit(); break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    release_held_keys();
                    dragging_ = false;
                    break;
                case SDL_WINDOWEVENT_CLOSE: request_quit(); break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                    if (window_) present();
                    break;
                default: break;
                }
                break;
            default: break;
            }
        }
    }
}

void SdlPlatform::wait_input() {
    if (!quit_requested()) {
        if (video_started_)
            SDL_WaitEventTimeout(nullptr, wait_ms);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    }
    pump_input();
}

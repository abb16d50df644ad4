#pragma once
// The platform room holds what the program reaches the machine through: the
// display and keyboard here, and the link cable to the calculator beside
// them (calc_link.h, a library of its own so that only the sending links
// libticalcs). This header is the stand-in for the VGA card, the keyboard
// controller and the BIOS: the one interface through which the flow reaches
// a display and a keyboard. A platform is the screen's video device and,
// on pump_input, feeds the emulated keyboard (keyboard_byte) from the
// host's key events. It also gathers the pointer's drags and wheel notches
// for the loop to take, and shows a title where the display has one. Two
// implementations: SDL2 (a real window) and headless (tests, scripts).
#include <memory>
#include <string>

#include "screen/video.h"

// What the pointer did since the last take_pointer().
struct PointerInput {
    // How far the pointer moved while the left button was held, in pixels of
    // the 320x200 screen (right and down positive), whatever the window's
    // size and letterboxing.
    int drag_x = 0;
    int drag_y = 0;
    // Whole wheel notches: positive away from the user.
    int wheel = 0;
    // The screen pixel under the pointer at the last notch (outside 0..319,
    // 0..199 in the letterbox); meaningful when wheel is not 0.
    int wheel_x = 0;
    int wheel_y = 0;
    // Presses of any button.
    int clicks = 0;
    // The left button was down at some time since the last take: a drag
    // may still be going on.
    bool held = false;
    bool any() const { return drag_x != 0 || drag_y != 0 || wheel != 0 || clicks != 0; }
};

class Platform : public VideoDevice {
  public:
    // Delivers pending input: each key event becomes set 1 scan code bytes
    // passed to keyboard_byte(). Never blocks. The loop that presents
    // frames calls it once per frame, after presenting.
    virtual void pump_input() = 0;

    // Blocks until some input may have arrived (or a short time has passed),
    // then pumps it. Headless: feeds one key press when nothing is queued, so
    // a wait for a key never hangs. Returns at once once quit_requested().
    virtual void wait_input() = 0;

    // The pointer input gathered by the pumps since the last take, which it
    // clears. Nothing where there is no pointer.
    virtual PointerInput take_pointer() { return {}; }

    // The display's title (a window's caption); nothing where there is none.
    virtual void set_title(const std::string&) {}
};

// The platform in use. The program sets it once at start; tests may swap it.
// Setting it attaches it to the screen as the video device. Until one is
// set, platform() gives a headless platform, so that no caller ever reaches
// through a null pointer.
Platform& platform();
void set_platform(Platform* platform);

// Set by SIGINT, SIGTERM, SIGHUP or closing the window; never cleared. The
// flow treats it as Esc in the view and as a key on the completion screen.
bool quit_requested();
// Async-signal-safe: only stores to a sig_atomic_t.
void request_quit();
// Installs handlers for SIGINT, SIGTERM and SIGHUP that call request_quit(),
// leaving any of them that the process inherited as ignored (nohup) ignored.
// Without SA_RESTART, so a blocking wait wakes when the signal arrives.
void install_quit_signals();
// Clears the quit flag, so one test process can try several quits.
void reset_quit_for_tests();

// A platform with a real window (SDL2); it opens nothing until open_display.
std::unique_ptr<Platform> make_sdl_platform();

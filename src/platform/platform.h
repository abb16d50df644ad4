#pragma once
// The stand-in for the VGA card, the keyboard controller and the BIOS: the
// one interface through which the logic reaches a display and a keyboard.
// Two implementations: SDL2 (a real window) and headless (tests, scripts).
#include <cstdint>
#include <memory>
#include <string>

class Platform {
public:
    virtual ~Platform() = default;

    // Opens the 320x200 indexed display. Returns false and sets `why` to a
    // one-line reason when no display can be had. Opening an open display
    // does nothing and returns true.
    virtual bool open_display(std::string& why) = 0;

    // Closes the display (back to the terminal). Safe when already closed.
    virtual void close_display() = 0;

    // The 64,000-byte frame (row stride 320) that the display shows. Valid
    // and writable for the platform's whole life, open or not, and always
    // the same address.
    virtual std::uint8_t* frame() = 0;

    // The frame's contents changed: show them. Paced where the display is
    // real (about 70 per second); returns at once headless. Does nothing to
    // the screen while the display is closed.
    virtual void show_frame() = 0;

    // Loads 256 entries of three 6-bit levels (768 bytes, r g b per entry).
    // Values are taken modulo 64, as the DAC keeps only 6 bits. Kept while
    // the display is closed and used when it opens.
    virtual void load_palette(const std::uint8_t* levels) = 0;

    // Delivers pending input: each key event becomes set 1 scan code bytes
    // passed to keyboard_byte(). Never blocks. While the key table is
    // installed and quit_requested(), also delivers an Esc make (0x01), so
    // the view leaves as with Esc.
    virtual void pump_input() = 0;

    // Blocks until some input may have arrived (or a short time has passed),
    // then pumps it. Headless: feeds one key press when nothing is queued, so
    // a wait for a key never hangs. Returns at once once quit_requested().
    virtual void wait_input() = 0;
};

// The platform in use. The program sets it once at start; tests may swap it.
// Setting it also points display_memory (and a Direct draw_target) at its
// frame. Until one is set, platform() gives a headless platform, so that no
// caller ever reaches through a null pointer.
Platform& platform();
void set_platform(Platform* platform);

// Set by SIGINT, SIGTERM, SIGHUP or closing the window; never cleared.
bool quit_requested();
// Async-signal-safe: only stores to a sig_atomic_t.
void request_quit();
// Installs handlers for SIGINT, SIGTERM and SIGHUP that call request_quit().
// Without SA_RESTART, so a blocking wait wakes when the signal arrives.
void install_quit_signals();
// Clears the quit flag, so one test process can try several quits.
void reset_quit_for_tests();

// A platform with a real window (SDL2); it opens nothing until open_display.
std::unique_ptr<Platform> make_sdl_platform();

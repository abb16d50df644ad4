#pragma once
// A private X server for tests that need a real window: starts Xvfb on a free
// display, drives windows with xdotool (real X key and pointer events
// through XTEST, resizes, names) and takes screenshots with xwd and
// ImageMagick.
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

namespace test {

// The tools a window test needs that are not on PATH, space separated; empty
// when all are there.
std::string missing_x_tools();

// Skips the current test, with the reason shown, when the X tools are missing.
#define SKIP_WITHOUT_X_TOOLS()                                                                               \
    do {                                                                                                     \
        std::string missing_ = ::test::missing_x_tools();                                                    \
        if (!missing_.empty()) GTEST_SKIP() << "needs X tools not installed: " << missing_;                  \
    } while (0)

// A screenshot, 8-bit RGB, rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    std::array<std::uint8_t, 3> at(int x, int y) const;
};

// A program run in the background, its output kept in files, stopped (SIGKILL)
// when the object goes if it has not ended.
class Background {
  public:
    // args[0] is the program's name as it sees it; env adds NAME=value entries.
    Background(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::filesystem::path& cwd = {});
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    bool running();
    // Waits up to `timeout_seconds` for the end; the exit code (128 + signal
    // for a signal), or nullopt if it is still running.
    std::optional<int> wait(int timeout_seconds);
    std::string out() const;
    std::string err() const;

  private:
    pid_t pid_ = -1;
    std::optional<int> exit_code_;
    TempDir dir_;
};

class Xvfb {
  public:
    // Starts the server; ok() tells whether it came up.
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& why() const { return why_; }
    const std::string& display() const { return display_; } // ":N"
    std::string env() const { return "DISPLAY=" + display_; }
    // The environment for a program that opens an SDL window here: this
    // display, SDL's X11 driver, and no leak report at exit in sanitizer
    // builds (Mesa's software GL driver and libdbus leave blocks behind that
    // LeakSanitizer cannot attribute once the driver is unloaded; our own
    // code's leaks are checked by the headless runs).
    std::vector<std::string> sdl_client_env() const;

    // Runs an X client on this server; argv[0] is the program.
    RunResult x_tool(const std::vector<std::string>& argv, int timeout_seconds = 30) const;

    // The id of the first window whose name matches, waiting for it to be
    // mapped; empty when none appears in time.
    std::string find_window(const std::string& name = "TINTCROP", int timeout_seconds = 20) const;
    // Gives the window the keyboard focus (no window manager runs here).
    bool focus(const std::string& window) const;

    // Real key events to the focused window; keys are X keysym names
    // ("Alt_L", "KP_Enter", "b"). `delay_ms` is the pause after each.
    bool key(const std::vector<std::string>& keys, int delay_ms = 50) const;
    bool key_down(const std::string& keysym) const;
    bool key_up(const std::string& keysym) const;

    // The pointer to (x, y) of the window, and real button events where it
    // is: 1 the left button, 4 and 5 a wheel notch up and down.
    bool mouse_move(const std::string& window, int x, int y) const;
    bool mouse_down(int button) const;
    bool mouse_up(int button) const;
    bool click(int button) const;

    // Resizes the window (no window manager runs, so it takes effect at once
    // in the server) and waits until the server reports the new size.
    bool resize(const std::string& window, int width, int height) const;
    // The window's name (its title) now; empty when it cannot be read.
    std::string window_name(const std::string& window) const;

    // What the window shows now.
    std::optional<Picture> screenshot(const std::string& window) const;

  private:
    bool xdotool(const std::vector<std::string>& args) const;
    pid_t pid_ = -1;
    std::string display_;
    std::string why_;
};

} // namespace test

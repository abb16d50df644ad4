// The window's X error handling on a private X server: a message sent to a
// window that is already gone (SDL's wake-up of its own wait, racing the
// window's teardown) does not end the program; any other X error still
// does, with Xlib's own report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "xvfb.h"

#ifdef TINTCROP_HAVE_X11
// Last: its macros (None, Status, Success) would rename the program's words.
#include <X11/Xlib.h>

namespace {

enum class Late { message, map };

// Opens the SDL window, then on a connection of its own makes a request on
// a window it has just destroyed, and reads the server's answer while the
// SDL window closes, as SDL reads its second connection's when closing it.
[[noreturn]] void request_on_a_gone_window(const std::string& display, Late late) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    auto window = make_sdl_platform();
    if (!window->open_display()) std::_Exit(3);
    Display* other = XOpenDisplay(display.c_str());
    if (!other) std::_Exit(4);
    const Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow(other, gone);
    if (late == Late::message) {
        XEvent wake{};
        wake.xclient.type = ClientMessage;
        wake.xclient.window = gone;
        wake.xclient.format = 32;
        XSendEvent(other, gone, False, NoEventMask, &wake);
    } else {
        XMapWindow(other, gone);
    }
    XFlush(other);
    window->close_display();
    XCloseDisplay(other);
    std::_Exit(0);
}

TEST(X11Errors, AMessageToAWindowAlreadyGoneIsPassedOverAndAnyOtherErrorStillEndsTheProgram) {
    SKIP_WITHOUT_X_TOOLS();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::Xvfb server;
    ASSERT_TRUE(server.ok()) << server.why();
    // Xlib's handler ends the program with exit(), the window still open: in
    // the sanitizer build the leak check would turn that exit into an abort.
    // The death tests run in a fresh copy of this program, which reads this.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    EXPECT_EXIT(request_on_a_gone_window(server.display(), Late::message), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(request_on_a_gone_window(server.display(), Late::map), ::testing::ExitedWithCode(1),
                "BadWindow.*\n.*X_MapWindow");
}

} // namespace
#endif

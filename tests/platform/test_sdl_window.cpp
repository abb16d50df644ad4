// The SDL window on SDL's dummy driver (a software renderer) and its
// offscreen driver (OpenGL through Mesa): what it renders for a frame and
// palette, the key events it turns into scan codes, focus loss, quitting,
// pacing, and the way out when no window can be had.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "keyboard/keyboard.h"
#include "platform/sdl_platform.h"
#include "screen/screen.h"
#include "ui/preview_screen.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature and GCC through __SANITIZE_ADDRESS__, so
// both are asked. The inner #if stays on a line of its own because a compiler without
// __has_feature could not parse the call, even behind a defined() test.
#define TINTCROP_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TINTCROP_LSAN 1
#endif
#ifdef TINTCROP_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Opens the window. Mesa keeps what it allocates while loading its EGL
// driver after SDL unloads it; that is not ours to free, so it is not
// counted as a leak.
bool open_window(SdlPlatform& window, std::string& why) {
#ifdef TINTCROP_LSAN
    // Turns leak tracking off for what this thread allocates until __lsan_enable. The two calls
    // must stay paired, so no return may come between them, or later leaks in the run would go
    // unreported.
    __lsan_disable();
#endif
    const Outcome<> opened = window.open_display();
    why = opened.reason;
    bool ok = opened.ok();
#ifdef TINTCROP_LSAN
    __lsan_enable();
#endif
    return ok;
}

// A DAC level and the 8-bit channel it must show as.
struct Level {
    // The 6-bit level v shows as (v << 2) | (v >> 4), which takes 63 to a full 255. For example 31
    // gives 124 | 1 = 125 and 32 gives 128 | 2 = 130. Higher bits are dropped first, so 127 counts
    // as 63.
    std::uint8_t dac;
    std::uint8_t shown;
};
constexpr Level levels[] = {
    {0, 0},     {1, 4}, {31, 125}, {32, 130}, {62, 251}, {63, 255}, {64, 0}, // the DAC keeps 6 bits
    {127, 255},
};
constexpr int level_count = sizeof levels / sizeof levels[0];

// Runs its tests once for each SDL driver named at the instantiation below. The window is a
// member, so a test gets a new one, and the keyboard, quit and platform state that lives outside
// it is put back in TearDown.
class SdlWindow : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        // Has to come before the window opens, since SDL picks its video driver when the video
        // subsystem starts. The variable stays set, so a test that reopens the window gets the
        // same driver.
        setenv("SDL_VIDEODRIVER", GetParam(), 1);
        std::string why;
        ASSERT_TRUE(open_window(window, why)) << why;
        // From here the screen and keyboard functions reach this window through a raw pointer to a
        // fixture member, which is why TearDown sets it back to null before the fixture dies.
        set_platform(&window);
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp failed, and many tests never install the key
        // table or have removed it already, hence the check. Draining the key buffer afterwards
        // matters to the next test, which may count the keys waiting.
        if (key_table_installed()) remove_key_table();
        while (key_waiting()) read_key();
        window.close_display();
        reset_quit_for_tests();
        set_platform(nullptr);
    }

    // Only queues the event, as the other push helpers do. Nothing reaches the keyboard code until
    // pump_input runs, so a test can line up several events and have them handled in one go.
    static void push_key(SDL_Scancode code, bool down, bool repeat = false) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.scancode = code;
        SDL_PushEvent(&event);
    }
    void push_window_event(SDL_WindowEventID what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        // The event carries the id of the fixture's own window, which is why this helper, unlike
        // push_key, cannot be static.
        event.window.windowID = window.window_id();
        SDL_PushEvent(&event);
    }

    SdlPlatform window;
};

TEST_P(SdlWindow, ShowsEachFramePixelAsAThreeByThreeBlockInItsPaletteColour) {
    std::uint8_t palette[768] = {};
    // Green and blue use the levels one and two places further on, so the three channels of an
    // entry differ and a swapped channel order shows up. Entry 0 is DAC (0, 1, 31), shown as (0,
    // 4, 125).
    for (int i = 0; i < level_count; ++i) {
        palette[3 * i] = levels[i].dac;
        palette[3 * i + 1] = levels[(i + 1) % level_count].dac;
        palette[3 * i + 2] = levels[(i + 2) % level_count].dac;
    }
    window.load_palette(palette);
    // The index changes by 7 from column to column and by 3 from row to row, modulo 8, so
    // neighbouring pixels differ and a picture shifted by one pixel fails.
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            window.frame()[y * screen_width + x] = static_cast<std::uint8_t>((x * 7 + y * 3) % level_count);
    window.show_frame();

    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(window.read_window_pixels(pixels, w, h)) << SDL_GetError();
    ASSERT_EQ(w, 960);
    ASSERT_EQ(h, 600);
    // Stops after five bad pixels, as a wrong palette or scale would otherwise report hundreds of
    // thousands.
    int wrong = 0;
    for (int y = 0; y < h && wrong < 5; ++y) {
        for (int x = 0; x < w && wrong < 5; ++x) {
            // Integer division takes a 3x3 block back to its frame pixel. Window pixel (4, 2)
            // belongs to frame pixel (1, 0), whose index is 7, so the colour wanted is levels 7, 0
            // and 1: 0xFF0004.
            int index = window.frame()[(y / 3) * screen_width + x / 3];
            std::uint32_t want = std::uint32_t{levels[index].shown} << 16 |
                                 std::uint32_t{levels[(index + 1) % level_count].shown} << 8 |
                                 levels[(index + 2) % level_count].shown;
            // The top byte is no part of the colour and may differ between renderers, so it is
            // masked off.
            std::uint32_t got = pixels[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF;
            if (got != want) {
                ++wrong;
                ADD_FAILURE() << "pixel (" << x << "," << y << ") index " << index << ": 0x" << std::hex
                              << got << ", want 0x" << want;
            }
        }
    }
    EXPECT_STREQ(SDL_GetWindowTitle(SDL_GetWindowFromID(window.window_id())), "TINTCROP");
}

TEST_P(SdlWindow, ResizedWindowKeepsAWholeScaleWithSquarePixels) {
    SDL_Window* sdl_window = SDL_GetWindowFromID(window.window_id());
    struct Case {
        int window_w, window_h, shown_w, shown_h;
    };
    // The scale is the smaller of width / 320 and height / 200, rounded down. For 1300x420 that is
    // min(4, 2) = 2, giving 640x400. The size read back is that of the picture without the bars
    // around it.
    for (Case c : {Case{1000, 700, 960, 600}, Case{700, 500, 640, 400}, Case{1300, 420, 640, 400},
                   Case{320, 200, 320, 200}}) {
        SDL_SetWindowSize(sdl_window, c.window_w, c.window_h);
        // Lets the window handle the resize events before its pixels are read.
        window.pump_input();
        std::vector<std::uint32_t> pixels;
        int w = 0, h = 0;
        ASSERT_TRUE(window.read_window_pixels(pixels, w, h));
        EXPECT_EQ(w, c.shown_w) << c.window_w << "x" << c.window_h;
        EXPECT_EQ(h, c.shown_h) << c.window_w << "x" << c.window_h;
    }
}

TEST_P(SdlWindow, PresentScreenUploadsTheBufferedFrame) {
    Palette palette{};
    palette[3 * 9] = 63; // entry 9: full red
    set_palette(palette);
    // The frame is drawn in a buffer away from the display, so the red can reach the window only
    // through present_screen.
    ASSERT_EQ(open_screen_buffer(), Buffering::off_screen);
    clear_screen(9);
    present_screen();
    close_screen_buffer();
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(window.read_window_pixels(pixels, w, h));
    // The first and last pixels are opposite corners, so an upload that stops short is noticed.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(pixels.back() & 0xFFFFFF, 0xFF0000u);
}

TEST_P(SdlWindow, KeyEventsReachTheKeyTable) {
    install_key_table();
    push_key(SDL_SCANCODE_LALT, true);
    push_key(SDL_SCANCODE_LEFT, true); // cursor block: E0 4B
    window.pump_input();
    EXPECT_EQ(key_table[scan_alt], 1);
    EXPECT_EQ(key_table[scan_left], 1);
    // A key pressed and released within one pass stays set until the pass ends. Ending the pass
    // here lets the release of Alt below clear its entry at once.
    end_key_pass();

    push_key(SDL_SCANCODE_LEFT, true, true); // a repeat is another make
    push_key(SDL_SCANCODE_LALT, false);
    window.pump_input();
    EXPECT_EQ(key_table[scan_left], 1);
    EXPECT_EQ(key_table[scan_alt], 0);
    end_key_pass();

    push_key(SDL_SCANCODE_LEFT, false);
    window.pump_input();
    EXPECT_EQ(key_table[scan_left], 0);
}

TEST_P(SdlWindow, F11TogglesFullscreenAndIsNotAKeyOfTheProgram) {
    install_key_table();
    SDL_Window* sdl_window = SDL_GetWindowFromID(window.window_id());
    push_key(SDL_SCANCODE_F11, true);
    push_key(SDL_SCANCODE_F11, false);
    window.pump_input();
    EXPECT_NE(SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_EQ(key_table[0x57], 0) << "F11 reached the key table";
    // The earlier press and release left the window fullscreen, so the toggle acts on the press
    // and not on the release. This second press brings it back.
    push_key(SDL_SCANCODE_F11, true);
    window.pump_input();
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so testing this one
    // flag rules out both kinds of fullscreen.
    EXPECT_EQ(SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_FULLSCREEN, 0u);

    // With no key table installed keys go to the key buffer instead, so F11 has to be kept out of
    // that path as well.
    remove_key_table();
    push_key(SDL_SCANCODE_F11, true);
    push_key(SDL_SCANCODE_F11, false);
    window.pump_input();
    EXPECT_EQ(key_waiting(), 0) << "F11 reached the key buffer";
}

TEST_P(SdlWindow, FocusLossReleasesEveryHeldKey) {
    install_key_table();
    // The held keys include prefixed codes (Up and Page Up, after E0) and a plain one (keypad 5).
    // B is already released and must not come back down when the focus goes.
    push_key(SDL_SCANCODE_UP, true);
    push_key(SDL_SCANCODE_KP_5, true);
    push_key(SDL_SCANCODE_B, true);
    push_key(SDL_SCANCODE_B, false);
    push_key(SDL_SCANCODE_PAGEUP, true);
    window.pump_input();
    ASSERT_EQ(key_table[scan_up], 1);
    ASSERT_EQ(key_table[scan_page_up], 1);
    // Without this the keys would still be in their first pass, where a release does not clear the
    // entry until the pass ends.
    end_key_pass();
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    window.pump_input();
    for (std::uint8_t code : {scan_up, scan_keypad_5, scan_page_up, scan_b})
        EXPECT_EQ(key_table[code], 0) << "scan code " << int{code} << " stuck down";
}

TEST_P(SdlWindow, KeysOutsideTheViewGoToTheKeyBuffer) {
    push_key(SDL_SCANCODE_RETURN, true);
    push_key(SDL_SCANCODE_RETURN, false);
    window.pump_input();
    // Exactly one: the press puts a carriage return (13) in the buffer and the release adds
    // nothing.
    ASSERT_EQ(key_waiting(), 1);
    EXPECT_EQ(read_key(), 13);
}

TEST_P(SdlWindow, ClosingTheWindowQuits) {
    for (bool by_window_event : {false, true}) {
        // The quit request outlasts a pass of the loop, so without this the second way of closing
        // would pass on the first one's result.
        reset_quit_for_tests();
        install_key_table();
        if (by_window_event) {
            push_window_event(SDL_WINDOWEVENT_CLOSE);
        } else {
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
        }
        window.pump_input();
        EXPECT_TRUE(quit_requested()) << by_window_event;
        remove_key_table();

        // Once a quit is requested, waiting for a key must return 0 promptly instead of blocking,
        // or a closed window would leave the program hanging in a wait.
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(wait_for_key_press(), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    }
}

TEST_P(SdlWindow, PacesToSeventyFramesASecondUnlessTurnedOff) {
    ASSERT_TRUE(window.timer_paced()) << "this display gives no usable retrace";
    constexpr int frames = 36;
    auto timed = [&] {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) window.show_frame();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double paced = timed();
    // The first frame sets the deadline, so 35 periods of 1/70 s follow.
    EXPECT_GE(paced, (frames - 1) / 70.0 - 0.002);
    EXPECT_LT(paced, (frames - 1) / 70.0 + 0.5);

    window.set_pacing(false);
    EXPECT_LT(timed(), paced / 2);
}

TEST_P(SdlWindow, ClosingEndsTheVideoAndReopeningKeepsThePalette) {
    std::uint8_t palette[768] = {};
    // The green byte of entry 200, at offset 601. The palette is not loaded again after reopening,
    // so a green pixel at the end proves that it was kept.
    palette[3 * 200 + 1] = 63;
    window.load_palette(palette);
    window.close_display();
    EXPECT_FALSE(window.display_open());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    window.close_display(); // safe twice

    std::string why;
    ASSERT_TRUE(open_window(window, why)) << why;
    // The frame is asked for again after reopening instead of keeping a pointer from before the
    // close.
    window.frame()[0] = 200;
    window.show_frame();
    std::vector<std::uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(window.read_window_pixels(pixels, w, h));
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x00FF00u);
}

// Mouse events as SDL delivers them, in window coordinates.
void push_button(std::uint32_t window_id, std::uint8_t button, bool down, int x, int y) {
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window_id;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}
void push_motion(std::uint32_t window_id, int x, int y, std::uint32_t buttons = SDL_BUTTON_LMASK) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = window_id;
    // For motion events SDL's state is a mask of the buttons held, unlike the pressed or released
    // value in a button event.
    event.motion.state = buttons;
    event.motion.x = x;
    event.motion.y = y;
    SDL_PushEvent(&event);
}
void push_wheel(std::uint32_t window_id, float notches, bool flipped = false) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window_id;
    // The whole-number field drops the fraction, so 0.5 becomes 0 here. Only preciseY carries
    // parts of a notch.
    event.wheel.y = static_cast<int>(notches);
    event.wheel.preciseY = notches;
    event.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
}

TEST(Letterbox, ThePointerMapsToTheScreenPixelUnderIt) {
    // The margins are half of what the scaled screen leaves over: (1000 - 960) / 2 = 20. The scale
    // never falls below 1, so a 300x150 output gets negative margins, (300 - 320) / 2 = -10, and
    // the screen's edges are cut off.
    struct Box {
        int output_w, output_h, left, top, scale;
    } boxes[] = {
        {960, 600, 0, 0, 3},      {1000, 700, 20, 50, 3}, {700, 460, 30, 30, 2},
        {1920, 1080, 160, 40, 5}, {320, 200, 0, 0, 1},    {300, 150, -10, -25, 1},
    };
    for (const Box& b : boxes) {
        const Letterbox box = letterbox_for(b.output_w, b.output_h);
        EXPECT_EQ(box.left, b.left) << b.output_w << "x" << b.output_h;
        EXPECT_EQ(box.top, b.top) << b.output_w << "x" << b.output_h;
        EXPECT_EQ(box.scale, b.scale) << b.output_w << "x" << b.output_h;
    }
    // A window point is scaled to output pixels, then the margin is taken off and the rest divided
    // by the scale, rounding down. Point (170, 125) at 2x is (340, 250), giving 320 / 3 = 106 and
    // 200 / 3 = 66. Rounding toward zero would put (19, 49) on pixel 0 instead of -1.
    struct Point {
        int x, y, window_w, window_h, output_w, output_h, screen_x, screen_y;
    } points[] = {
        {0, 0, 960, 600, 960, 600, 0, 0},
        {959, 599, 960, 600, 960, 600, 319, 199},
        {20, 50, 1000, 700, 1000, 700, 0, 0},
        {19, 49, 1000, 700, 1000, 700, -1, -1}, // in the letterbox: the pixel left of and above the screen
        {17, 47, 1000, 700, 1000, 700, -1, -1},
        {16, 46, 1000, 700, 1000, 700, -2, -2},
        {980, 650, 1000, 700, 1000, 700, 320, 200},
        {1759, 1039, 1920, 1080, 1920, 1080, 319, 199}, // fullscreen on a 1080p display
        {10, 25, 500, 350, 1000, 700, 0, 0},            // a high-density display: output 2x the window
        {9, 24, 500, 350, 1000, 700, -1, -1},
        {170, 125, 500, 350, 1000, 700, 106, 66},
    };
    for (const Point& p : points) {
        const ScreenPoint at = screen_point_at(p.x, p.y, p.window_w, p.window_h, p.output_w, p.output_h);
        EXPECT_EQ(at.x, p.screen_x) << p.x << "," << p.y << " in " << p.window_w << "x" << p.window_h;
        EXPECT_EQ(at.y, p.screen_y) << p.x << "," << p.y << " in " << p.window_w << "x" << p.window_h;
    }
}

TEST_P(SdlWindow, LeftDragsAndWheelNotchesAreGatheredInScreenPixels) {
    const std::uint32_t id = window.window_id();
    SDL_Window* sdl_window = SDL_GetWindowFromID(id);
    SDL_SetWindowSize(sdl_window, 1000, 700); // 3x, the screen 20 right and 50 down
    window.pump_input();
    // Window point of screen pixel (x, y), a pixel into its 3x3 square.
    auto point = [](int x, int y) { return std::pair{20 + 3 * x + 1, 50 + 3 * y + 1}; };

    auto [x0, y0] = point(10, 20);
    push_button(id, SDL_BUTTON_LEFT, true, x0, y0);
    auto [x1, y1] = point(40, 25);
    push_motion(id, x1, y1);
    auto [x2, y2] = point(45, 5);
    push_motion(id, x2, y2);
    push_button(id, SDL_BUTTON_LEFT, false, x2, y2);
    push_motion(id, 0, 0, 0); // moving after the release drags nothing
    window.pump_input();
    // The drag is the sum of its steps in screen pixels: 30 + 5 = 35 across and 5 - 20 = -15 down.
    PointerInput taken = window.take_pointer();
    EXPECT_EQ(taken.drag_x, 35);
    EXPECT_EQ(taken.drag_y, -15);
    EXPECT_EQ(taken.wheel, 0);
    EXPECT_FALSE(window.take_pointer().any()) << "taking clears";

    // Window pixels a third of a screen pixel each add up; a drag may start
    // in the letterbox.
    push_button(id, SDL_BUTTON_LEFT, true, 19, 100);
    // x = 19 lies in pixel -1 and x = 27 in pixel 2, a drag of 3. Dividing each one-pixel step by
    // the scale on its own would give 0 every time and lose the whole drag.
    for (int x = 20; x <= 27; ++x) push_motion(id, x, 100);
    push_button(id, SDL_BUTTON_LEFT, false, 27, 100);
    // Other buttons drag nothing; losing the focus ends a drag.
    push_button(id, SDL_BUTTON_RIGHT, true, 100, 100);
    push_motion(id, 400, 400, SDL_BUTTON_RMASK);
    push_button(id, SDL_BUTTON_LEFT, true, 100, 100);
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    // The motion still reports the left button held, so the drag must have been ended by the focus
    // loss and not by the button mask.
    push_motion(id, 400, 400);
    window.pump_input();
    // Nothing was taken since the letterbox drag, so this one result also shows that the right
    // button and the interrupted drag added nothing.
    taken = window.take_pointer();
    EXPECT_EQ(taken.drag_x, 3); // pixel -1 to pixel 2
    EXPECT_EQ(taken.drag_y, 0);

    push_wheel(id, 1);
    push_wheel(id, 2);
    push_wheel(id, 1, true); // "natural" scrolling: the other way
    push_wheel(id, 0.5f);    // parts of a notch add up
    push_wheel(id, 0.75f);
    window.pump_input();
    // 1 + 2 - 1 + 0.5 + 0.75 = 3.25, so 3 whole notches are handed out. The remaining 0.25
    // survives the taking and makes a full notch with the next 0.75.
    EXPECT_EQ(window.take_pointer().wheel, 3);
    push_wheel(id, 0.75f);
    window.pump_input();
    EXPECT_EQ(window.take_pointer().wheel, 1);

    // Fullscreen: the display's size, the same mapping.
    SDL_SetWindowFullscreen(sdl_window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    window.pump_input();
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl_window, &w, &h);
    ASSERT_NE(w, 1000) << "not fullscreen";
    const Letterbox box = letterbox_for(w, h);
    // Without a margin the points below would pass even if the mapping ignored it.
    ASSERT_TRUE(box.left > 0 || box.top > 0) << w << "x" << h << ": no letterbox to map through";
    push_button(id, SDL_BUTTON_LEFT, true, box.left + box.scale * 100, box.top + box.scale * 100);
    // The press is on the first column of pixel 100 and this is the last column of pixel 90, so a
    // margin wrong by one pixel either way changes the distance of -10.
    push_motion(id, box.left + box.scale * 90 + box.scale - 1, box.top + box.scale * 130);
    push_button(id, SDL_BUTTON_LEFT, false, box.left + box.scale * 90 + box.scale - 1,
                box.top + box.scale * 130);
    window.pump_input();
    taken = window.take_pointer();
    EXPECT_EQ(taken.drag_x, -10) << w << "x" << h;
    EXPECT_EQ(taken.drag_y, 30) << w << "x" << h;
    SDL_SetWindowFullscreen(sdl_window, 0);
}

TEST_P(SdlWindow, TheTitleIsTheWindowsCaption) {
    window.set_title("TINTCROP - rose.pcx - 70x46 - zoom 1 - at 35,23");
    EXPECT_STREQ(SDL_GetWindowTitle(SDL_GetWindowFromID(window.window_id())),
                 "TINTCROP - rose.pcx - 70x46 - zoom 1 - at 35,23");
}

// The driver name becomes the suffix of the test name, so a driver added here may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Drivers, SdlWindow, ::testing::Values("dummy", "offscreen"),
                         [](const auto& info) { return std::string(info.param); });

TEST(SdlWindowOpen, FailsWithSdlsReasonWhenNoDriverWorks) {
    setenv("SDL_VIDEODRIVER", "nonexistent", 1);
    auto window = make_sdl_platform();
    // set_video_mode opens the display through the current platform, so this window has to be
    // registered first.
    set_platform(window.get());
    const Outcome<> opened = set_video_mode(mode_graphics);
    const std::string& why = opened.reason;
    EXPECT_FALSE(opened);
    EXPECT_NE(why.find("nonexistent"), std::string::npos) << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << "more than one line: " << why;
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // Still a frame to draw into, so a caller that goes on does no harm.
    ASSERT_EQ(display_memory, window->frame());
    // Clears the pointer while the window still exists, since the unique_ptr destroys it at the
    // end of the test.
    set_platform(nullptr);
    // Leaves no unusable driver name behind for tests that run later in the same process.
    unsetenv("SDL_VIDEODRIVER");
}

} // namespace

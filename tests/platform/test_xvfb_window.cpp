// The real SDL window on a private X server: what is presented is what the
// window shows, and real X key events reach the key table and the key buffer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "xvfb.h"

#if defined(__SANITIZE_ADDRESS__)
#define WITH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WITH_ASAN 1
#endif
#endif
#if defined(WITH_ASAN)
// Mesa's software GL driver and libdbus leave blocks behind at exit that
// LeakSanitizer cannot attribute once the driver is unloaded; our own code's
// leaks are checked by the headless tests.
extern "C" int __lsan_is_turned_off() { return 1; }
#endif

namespace {

class XvfbWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!test::missing_x_tools().empty()) return;
        server = std::make_unique<test::Xvfb>();
        if (!server->ok()) return;
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        window = make_sdl_platform();
        const Outcome<> opened = window->open_display();
        open_error = opened.reason;
        if (!opened) return;
        set_platform(window.get());
        window_id = server->find_window("TINTCROP");
        if (!window_id.empty()) server->focus(window_id);
        pump_for(200);
    }
    static void TearDownTestSuite() {
        if (window) window->close_display();
        window.reset();
        server.reset();
    }
    void SetUp() override {
        SKIP_WITHOUT_X_TOOLS();
        ASSERT_TRUE(server->ok()) << server->why();
        ASSERT_TRUE(open_error.empty()) << open_error;
        ASSERT_FALSE(window_id.empty()) << "no window named TINTCROP on " << server->display();
        ASSERT_TRUE(server->focus(window_id));
    }
    void TearDown() override {
        if (key_table_installed()) remove_key_table();
    }

    // Each round is a pass of the view: pump, read, end the pass.
    static void pump_for(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            platform().pump_input();
            end_key_pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Pumps input until `done` holds or 3 s have passed; whether it held.
    static bool pump_until(const std::function<bool()>& done) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < end) {
            platform().pump_input();
            if (done()) return true;
            end_key_pass();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    static inline std::unique_ptr<test::Xvfb> server;
    static inline std::unique_ptr<Platform> window;
    static inline std::string open_error;
    static inline std::string window_id;
};

// A 6-bit DAC level as the 8-bit channel the window shows.
std::uint8_t shown(std::uint8_t level) { return static_cast<std::uint8_t>((level * 255 + 31) / 63); }

TEST_F(XvfbWindow, ShowsThePresentedFrameAtThreeTimesItsSize) {
    // Four bands of 80 columns in palette entries far from 0, so a wrong
    // index or a wrong channel order shows.
    const std::uint8_t index[4] = {10, 100, 200, 255};
    const std::uint8_t level[4][3] = {{63, 0, 0}, {0, 42, 1}, {0, 0, 21}, {50, 25, 5}};
    std::uint8_t palette[768] = {};
    for (int b = 0; b < 4; ++b)
        for (int c = 0; c < 3; ++c) palette[3 * index[b] + c] = level[b][c];
    platform().load_palette(palette);
    std::uint8_t* frame = platform().frame();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) frame[y * 320 + x] = index[x / 80];
    platform().show_frame();
    pump_for(100);

    auto shot = server->screenshot(window_id);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 960);
    ASSERT_EQ(shot->height, 600);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < shot->height; ++y) {
        for (int x = 0; x < shot->width; ++x) {
            int b = x / 240; // nearest-neighbour at 3x: band edges fall on whole pixels
            std::array<std::uint8_t, 3> want = {shown(level[b][0]), shown(level[b][1]), shown(level[b][2])};
            if (shot->at(x, y) != want && wrong++ == 0)
                first = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    }
    EXPECT_EQ(wrong, 0) << "first wrong pixel at " << first;
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        auto centre = shot->at(120 + 240 * b, 300);
        EXPECT_EQ(centre[0], shown(level[b][0]));
        EXPECT_EQ(centre[1], shown(level[b][1]));
        EXPECT_EQ(centre[2], shown(level[b][2]));
    }
}

// Xvfb runs no window manager, so fullscreen cannot be had: F11 must leave
// the window and what it shows exactly as they were, however often pressed.
TEST_F(XvfbWindow, F11WithoutAWindowManagerLeavesTheWindowAlone) {
    std::uint8_t palette[768] = {};
    palette[3 * 7] = 63;
    platform().load_palette(palette);
    std::uint8_t* frame = platform().frame();
    for (int i = 0; i < 64000; ++i) frame[i] = (i % 320) < 160 ? 7 : 0;
    platform().show_frame();
    pump_for(100);
    auto before = server->screenshot(window_id);
    ASSERT_TRUE(before);
    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(server->key({"F11"}, 0));
        pump_for(200);
        platform().show_frame();
        pump_for(100);
        auto after = server->screenshot(window_id);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->width, before->width);
        EXPECT_EQ(after->height, before->height);
        EXPECT_TRUE(after->rgb == before->rgb) << "the window shows something else";
    }
}

TEST_F(XvfbWindow, HeldKeysSetTheirEntries) {
    install_key_table();
    ASSERT_TRUE(server->key_down("Alt_L"));
    EXPECT_TRUE(pump_until([] { return key_table[scan_alt] == 1; }));
    ASSERT_TRUE(server->key_down("Left"));
    EXPECT_TRUE(pump_until([] { return key_table[scan_left] == 1; }));
    EXPECT_EQ(key_table[scan_alt], 1) << "both held at once";
    ASSERT_TRUE(server->key_up("Left"));
    EXPECT_TRUE(pump_until([] { return key_table[scan_left] == 0; }));
    EXPECT_EQ(key_table[scan_alt], 1);
    ASSERT_TRUE(server->key_up("Alt_L"));
    EXPECT_TRUE(pump_until([] { return key_table[scan_alt] == 0; }));
}

TEST_F(XvfbWindow, EachKeyLandsOnItsEntry) {
    struct Case {
        const char* keysym;
        int entry;
    };
    // With Num Lock off (the server's default) the keypad sends cursor keys.
    const Case cases[] = {
        {"Escape", scan_esc}, {"Return", scan_enter},   {"KP_Enter", scan_enter},    {"b", scan_b},
        {"Alt_R", scan_alt},  {"Home", scan_home},      {"KP_Home", scan_home},      {"Up", scan_up},
        {"KP_Up", scan_up},   {"Prior", scan_page_up},  {"KP_Begin", scan_keypad_5}, {"Right", scan_right},
        {"Down", scan_down},  {"Next", scan_page_down}, {"KP_Next", scan_page_down},
    };
    install_key_table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keysym);
        key_table[0x60] = 1; // a cursor-block key's prefix clears it
        ASSERT_TRUE(server->key_down(c.keysym));
        EXPECT_TRUE(pump_until([&] { return key_table[c.entry] == 1; }));
        ASSERT_TRUE(server->key_up(c.keysym));
        EXPECT_TRUE(pump_until([&] { return key_table[c.entry] == 0; }));
        for (int e = 0; e < 128; ++e) {
            if (e == 0x60) continue;
            EXPECT_EQ(key_table[e], 0) << "entry " << e << " left set";
        }
    }
}

TEST_F(XvfbWindow, PressesReachTheBufferOnlyWithoutTheTable) {
    while (key_waiting()) read_key();
    install_key_table();
    ASSERT_TRUE(server->key({"a"}));
    EXPECT_TRUE(pump_until([] { return key_table[0x1E] == 0 && key_table[0x60] == 0; }));
    pump_for(100);
    remove_key_table();
    EXPECT_EQ(key_waiting(), 0);
    ASSERT_TRUE(server->key({"b", "Return", "KP_Enter", "Up"}));
    std::vector<int> got;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (got.size() < 4 && std::chrono::steady_clock::now() < end) {
        platform().pump_input();
        if (key_waiting()) got.push_back(read_key());
    }
    EXPECT_EQ(got, (std::vector<int>{'b', 13, 13, 0}));
}

} // namespace

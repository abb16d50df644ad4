// The whole program in a real window on a private X server, driven by real
// X key events as a user would type them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "xvfb.h"

namespace {

namespace fs = std::filesystem;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class XvfbProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (test::missing_x_tools().empty()) server = std::make_unique<test::Xvfb>();
    }
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        SKIP_WITHOUT_X_TOOLS();
        ASSERT_TRUE(server->ok()) << server->why();
    }

    // Starts the program on `picture` with a window, and waits for the window.
    std::unique_ptr<test::Background> start(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"tintcrop"};
        argv.insert(argv.end(), args.begin(), args.end());
        auto program = std::make_unique<test::Background>(
            test::tintcrop_binary(), argv,
            server->sdl_client_env());
        window = server->find_window("TINTCROP");
        if (!window.empty()) server->focus(window);
        sleep_ms(300); // a few frames on the screen
        return program;
    }

    // Holds a key long enough for several passes of the view's loop to see
    // it (a pass is one frame at about 70 a second), then lets it go.
    void hold(const std::string& keysym, int ms = 150) {
        ASSERT_TRUE(server->key_down(keysym)) << keysym;
        sleep_ms(ms);
        ASSERT_TRUE(server->key_up(keysym)) << keysym;
        sleep_ms(100);
    }

    // The part of a screenshot that shows the 128x64 window (screen columns
    // 97..224, rows 69..132, three window pixels per screen pixel).
    static std::vector<std::uint8_t> window_region(const test::Picture& shot) {
        std::vector<std::uint8_t> rgb;
        for (int y = 69 * 3; y < 133 * 3; ++y)
            for (int x = 97 * 3; x < 225 * 3; ++x) {
                auto p = shot.at(x, y);
                rgb.insert(rgb.end(), p.begin(), p.end());
            }
        return rgb;
    }

    static fs::path rose() { return test::source_dir() / "samples" / "rose.pcx"; }

    static inline std::unique_ptr<test::Xvfb> server;
    std::string window;
};

TEST_F(XvfbProgram, TypedKeysWriteTheSameFileAsTheScript) {
    test::TempDir typed_dir, scripted_dir, plain_dir;
    const fs::path typed = typed_dir / "ROSE.85S";

    auto program = start({rose().string(), typed.string()});
    ASSERT_FALSE(window.empty()) << "no window; program said: " << program->err();
    // None of these depends on how long it is held: B toggles once per
    // press, Home and keypad 5 set, Enter leaves.
    hold("b");
    hold("Home");
    hold("KP_Begin");
    hold("Return");

    // The file is written while "Please Wait..." shows; the completion
    // screen comes after it.
    for (int i = 0; i < 100 && !fs::exists(typed); ++i) sleep_ms(50);
    ASSERT_TRUE(fs::exists(typed)) << program->err();
    sleep_ms(300);

    // The preview: everything outside the window's inner frame is grey 2,
    // DAC level 16, which the window shows as (16*255+31)/63 = 65.
    auto shot = server->screenshot(window);
    ASSERT_TRUE(shot);
    const std::array<std::uint8_t, 3> grey2 = {65, 65, 65};
    for (auto [x, y] : {std::pair{0, 0}, {319, 0}, {50, 100}, {300, 100}, {160, 30}, {94, 66}}) {
        SCOPED_TRACE("screen pixel " + std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(shot->at(x * 3 + 1, y * 3 + 1), grey2);
    }

    // A key ends the completion screen. Keys typed before it shows are
    // discarded, so press again while the program still waits.
    std::optional<int> code;
    for (int i = 0; i < 10 && !code; ++i) {
        hold("space", 50);
        code = program->wait(1);
    }
    ASSERT_TRUE(code) << "the completion screen did not end";
    EXPECT_EQ(*code, 0) << program->out() << program->err();

    const fs::path scripted = scripted_dir / "ROSE.85S", plain = plain_dir / "ROSE.85S";
    auto r = test::run_tintcrop({"--keys", "b . home . kp5 . enter", rose().string(), scripted.string()});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(test::read_file(typed), test::read_file(scripted));
    // B shows in the file (the picture is smaller than the window), so the
    // comparison above saw the press.
    r = test::run_tintcrop({"--keys", "enter", rose().string(), plain.string()});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(test::read_file(typed), test::read_file(plain));
}

TEST_F(XvfbProgram, HeldArrowMovesThePicture) {
    test::TempDir dir;
    auto program = start({rose().string(), (dir / "OUT.85S").string()});
    ASSERT_FALSE(window.empty()) << "no window; program said: " << program->err();

    auto before = server->screenshot(window);
    ASSERT_TRUE(before);
    hold("Left", 300);
    auto after = server->screenshot(window);
    ASSERT_TRUE(after);
    EXPECT_NE(window_region(*before), window_region(*after));

    hold("Escape");
    auto code = program->wait(10);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 2);
    EXPECT_FALSE(fs::exists(dir / "OUT.85S"));
}

// Taps as short as `xdotool key` makes them (down and up with no pause)
// fall between two frames; each must still act once.
TEST_F(XvfbProgram, EveryShortTapActs) {
    constexpr int taps = 20;
    test::TempDir dir;
    auto program = start({rose().string(), (dir / "OUT.85S").string()});
    ASSERT_FALSE(window.empty()) << "no window; program said: " << program->err();
    auto corner = [&] {
        auto shot = server->screenshot(window);
        return shot ? shot->at(1, 1) : std::array<std::uint8_t, 3>{};
    };
    auto region = [&] {
        auto shot = server->screenshot(window);
        return shot ? window_region(*shot) : std::vector<std::uint8_t>{};
    };
    auto tap = [&](const char* keysym) {
        ASSERT_TRUE(server->key({keysym}, 0)) << keysym;
        sleep_ms(60); // a few frames, so the screenshot shows the result
    };

    int b_acted = 0;
    auto surround = corner();
    for (int i = 0; i < taps; ++i) {
        tap("b");
        auto now = corner();
        b_acted += now != surround;
        surround = now;
    }
    EXPECT_EQ(b_acted, taps) << "B taps that toggled the surround";

    const auto home = region();
    int right_acted = 0, home_acted = 0;
    for (int i = 0; i < taps; ++i) {
        tap("Right");
        right_acted += region() != home;
        tap("Home");
        home_acted += region() == home;
    }
    EXPECT_EQ(right_acted, taps) << "Right taps that moved the picture";
    EXPECT_EQ(home_acted, taps) << "Home taps that put it back";
    tap("Escape");
    auto code = program->wait(10);
    ASSERT_TRUE(code) << "an Esc tap did not end the view";
    EXPECT_EQ(*code, 2);

    int enter_acted = 0, esc_acted = 0;
    for (int i = 0; i < taps; ++i) {
        const char* keysym = i % 2 ? "Escape" : "Return";
        const fs::path out = dir / ("T" + std::to_string(i) + ".85S");
        auto run = start({rose().string(), out.string()});
        ASSERT_FALSE(window.empty()) << run->err();
        tap(keysym);
        if (i % 2) {
            auto ended = run->wait(2);
            esc_acted += ended && *ended == 2;
        } else {
            for (int k = 0; k < 40 && !fs::exists(out); ++k) sleep_ms(50);
            enter_acted += fs::exists(out);
            run->wait(0);
        }
    }
    EXPECT_EQ(enter_acted, taps / 2) << "Enter taps that captured";
    EXPECT_EQ(esc_acted, taps / 2) << "Esc taps that left";
}

// A held key repeats; the repeats come after the table is out and must not
// count as the fresh press the completion screen waits for.
TEST_F(XvfbProgram, HoldingEnterStillShowsTheCompletionScreen) {
    test::TempDir dir;
    auto program = start({rose().string(), (dir / "OUT.85S").string()});
    ASSERT_FALSE(window.empty()) << "no window; program said: " << program->err();
    hold("Return", 800);
    EXPECT_FALSE(program->wait(1)) << "the completion screen ended without a key";
    ASSERT_TRUE(fs::exists(dir / "OUT.85S"));
    std::optional<int> code;
    for (int i = 0; i < 10 && !code; ++i) {
        hold("space", 50);
        code = program->wait(1);
    }
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

} // namespace

// The whole program in a real window on a private X server, driven by real
// X key events as a user would type them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "calcfile/ti85_read.h"
#include "capture/framing_numbers.h"
#include "pcx_fixture.h"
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
        auto program =
            std::make_unique<test::Background>(test::tintcrop_binary(), argv, server->sdl_client_env());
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

    // Presses Space until the completion screen ends (keys typed before it
    // showed are discarded, so one press may be too early); the exit code.
    std::optional<int> end_completion(test::Background& program) {
        std::optional<int> code;
        for (int i = 0; i < 10 && !code; ++i) {
            hold("space", 50);
            code = program.wait(1);
        }
        return code;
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

    // Reads the window's title until `done` holds for it or 20 s have
    // passed; the last title read.
    std::string wait_for_title(const std::function<bool(const std::string&)>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string title;
        while (std::chrono::steady_clock::now() < deadline) {
            title = server->window_name(window);
            if (done(title)) break;
            sleep_ms(20);
        }
        return title;
    }
    static std::function<bool(const std::string&)> has(const std::string& part) {
        return [part](const std::string& title) { return title.find(part) != std::string::npos; };
    }

    // Enter, then a key for the completion screen once the file is there;
    // the program's exit code (nullopt when it did not end).
    std::optional<int> capture_and_finish(test::Background& program, const fs::path& out) {
        hold("Return");
        for (int i = 0; i < 400 && !fs::exists(out); ++i) sleep_ms(50);
        std::optional<int> code;
        for (int i = 0; i < 20 && !code; ++i) {
            hold("space", 50);
            code = program.wait(1);
        }
        return code;
    }

    // The file and success line of a run without a window.
    static std::pair<std::vector<std::uint8_t>, std::string> scripted(const std::vector<std::string>& options,
                                                                      const fs::path& picture) {
        test::TempDir dir;
        std::vector<std::string> args = options;
        args.insert(args.end(), {picture.string(), (dir / "OUT.85S").string()});
        auto r = test::run_tintcrop(args);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        if (r.exit_code != 0) return {};
        return {test::read_file(dir / "OUT.85S"), r.out};
    }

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
    const std::optional<int> code = end_completion(*program);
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
    auto tap = [&](const char* keysym) { ASSERT_TRUE(server->key({keysym}, 0)) << keysym; };
    // Waits, for a loaded machine's sake, until the window shows the tap's
    // effect; false when it never does.
    auto shows = [&](const std::function<bool()>& effect) {
        for (int i = 0; i < 40; ++i) {
            if (effect()) return true;
            sleep_ms(50);
        }
        return false;
    };

    int b_acted = 0;
    auto surround = corner();
    for (int i = 0; i < taps; ++i) {
        tap("b");
        b_acted += shows([&] { return corner() != surround; });
        surround = corner();
    }
    EXPECT_EQ(b_acted, taps) << "B taps that toggled the surround";

    const auto home = region();
    int right_acted = 0, home_acted = 0;
    for (int i = 0; i < taps; ++i) {
        tap("Right");
        right_acted += shows([&] { return region() != home; });
        tap("Home");
        home_acted += shows([&] { return region() == home; });
    }
    EXPECT_EQ(right_acted, taps) << "Right taps that moved the picture";
    EXPECT_EQ(home_acted, taps) << "Home taps that put it back";
    tap("Escape");
    auto code = program->wait(10);
    ASSERT_TRUE(code) << "an Esc tap did not end the view";
    EXPECT_EQ(*code, 2);

    int enter_acted = 0, esc_acted = 0;
    for (int i = 0; i < 2 * taps; ++i) {
        const char* keysym = i % 2 ? "Escape" : "Return";
        const fs::path out = dir / ("T" + std::to_string(i) + ".85S");
        auto run = start({rose().string(), out.string()});
        ASSERT_FALSE(window.empty()) << run->err();
        tap(keysym);
        if (i % 2) {
            auto ended = run->wait(5);
            esc_acted += ended && *ended == 2;
        } else {
            for (int k = 0; k < 100 && !fs::exists(out); ++k) sleep_ms(50);
            enter_acted += fs::exists(out);
            run->wait(0);
        }
    }
    EXPECT_EQ(enter_acted, taps) << "Enter taps that captured";
    EXPECT_EQ(esc_acted, taps) << "Esc taps that left";
}

// `xdotool key shift+Right` sends Shift down, Right down, Shift up, Right up,
// 6 ms apart: a frame may see Shift go down alone and the rest only by the
// next one. The modifiers that were down as a tapped key went down still
// count for that key's pass.
TEST_F(XvfbProgram, EveryShortTapActsWithItsModifiers) {
    constexpr int taps = 3;
    test::TempDir dir;
    const auto [fitted, fit_line] = scripted({"--keys", "f enter"}, rose());
    const auto [filled, fill_line] = scripted({"--keys", "shift+f enter"}, rose());
    const std::vector<std::string> fit = test::repeat_arguments(fit_line),
                                   fill = test::repeat_arguments(fill_line);
    ASSERT_GE(fit.size(), 4u) << fit_line;
    ASSERT_GE(fill.size(), 4u) << fill_line;
    ASSERT_NE(fit[3], fill[3]);

    auto program = start({rose().string(), (dir / "OUT.85S").string()});
    ASSERT_FALSE(window.empty()) << "no window; program said: " << program->err();
    // The title settles within a quarter second of a change; a tap that acted
    // wrongly, or not at all, leaves another title there.
    std::string missed; // what the title said instead, for the failure's message
    auto settles_on = [&](const std::string& part) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        std::string title;
        while (std::chrono::steady_clock::now() < deadline) {
            title = server->window_name(window);
            if (title.find(part) != std::string::npos) return true;
            sleep_ms(10);
        }
        missed += "\n  not \"" + part + "\" but \"" + title + "\"";
        return false;
    };
    auto at = [](int x) { return " - at " + std::to_string(x) + ",23 "; };
    ASSERT_TRUE(settles_on("zoom 1" + at(35)));
    // xdotool key's own pace: 6 ms between each event of a chord.
    auto tap = [&](const char* keys) { ASSERT_TRUE(server->key({keys}, 12)) << keys; };

    // xdotool sends Shift up before Right up; on a loaded machine a pass may
    // come between them and see Right held on without Shift, as it would if a
    // user let go of Shift first. The pass that sees Right go down must see
    // Shift: Alt moves a step of 1 and Shift one of 25, a lost modifier 5.
    struct Case {
        const char* keys;
        bool (*right)(int moved);
    } moves[] = {{"alt+Right", [](int moved) { return moved % 5 != 0; }},
                 {"shift+Right", [](int moved) { return moved >= 25; }}};
    auto anchor_x = [&] {
        const std::string title = server->window_name(window);
        const auto from = title.find(" - at ");
        return from == std::string::npos ? 0 : std::stoi(title.substr(from + 6));
    };
    for (const Case& c : moves) {
        int acted = 0;
        for (int i = 0; i < taps; ++i) {
            const int before = anchor_x();
            tap(c.keys);
            for (int k = 0; k < 150 && anchor_x() == before; ++k) sleep_ms(10);
            sleep_ms(300); // the title's last change of this tap
            const int moved = before - anchor_x();
            acted += c.right(moved);
            if (!c.right(moved)) missed += "\n  moved " + std::to_string(moved);
        }
        EXPECT_EQ(acted, taps) << c.keys << " taps that moved the picture their step" << missed;
    }

    int fills = 0, undos = 0;
    for (int i = 0; i < taps; ++i) {
        tap("f");
        ASSERT_TRUE(settles_on("zoom " + fit[3] + " "));
        // Past the title's quarter second, so the fill shows at once even
        // where a loaded machine's next pass sees F on without Shift.
        sleep_ms(260);
        tap("shift+f");
        fills += settles_on("zoom " + fill[3] + " ");
    }
    EXPECT_EQ(fills, taps) << "Shift+F taps that filled the window" << missed;
    tap("Home");
    ASSERT_TRUE(settles_on("zoom 1" + at(35)));
    const std::string zoomed = "zoom " + format_zoom(zoom_step_in(zoom_one)) + " ";
    for (int i = 0; i < taps; ++i) {
        tap("Prior");
        ASSERT_TRUE(settles_on(zoomed));
        tap("ctrl+z");
        undos += settles_on("zoom 1" + at(35));
        if (server->window_name(window).find(zoomed) != std::string::npos) tap("Home");
        ASSERT_TRUE(settles_on("zoom 1" + at(35)));
    }
    EXPECT_EQ(undos, taps) << "Ctrl+Z taps that undid a zoom step" << missed;

    tap("Escape");
    auto code = program->wait(10);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 2);
}

// In a real window too, the grey view's window is the file's window.
TEST_F(XvfbProgram, GreyViewShowsWhatEnterWrites) {
    test::TempDir dir;
    const fs::path out = dir / "OUT.85S";
    auto program = start({"--dither", "floyd-steinberg", rose().string(), out.string()});
    ASSERT_FALSE(window.empty()) << "no window; program said: " << program->err();
    hold("g");
    auto shot = server->screenshot(window);
    ASSERT_TRUE(shot);
    hold("Return");
    for (int i = 0; i < 100 && !fs::exists(out); ++i) sleep_ms(50);
    ASSERT_TRUE(fs::exists(out)) << program->err();
    const auto bytes = test::read_file(out);
    Ti85Picture picture;
    ASSERT_EQ(decode_85s(bytes.data(), bytes.size(), picture).status, Ti85ReadStatus::ok);
    const std::uint8_t greys[8] = {0, 32, 65, 97, 130, 162, 194, 255};
    int wrong = 0;
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 128; ++c) {
            const std::uint8_t g = greys[picture.levels[r * 128 + c]];
            wrong += shot->at((97 + c) * 3 + 1, (69 + r) * 3 + 1) != std::array<std::uint8_t, 3>{g, g, g};
        }
    EXPECT_EQ(wrong, 0) << "window pixels that differ from the file";
    const std::optional<int> code = end_completion(*program);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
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
    const std::optional<int> code = end_completion(*program);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 0);
}

// The picture follows the pointer: a drag of 50 x 20 screen pixels (100 x
// 40 window pixels in a window resized to 2x, letterboxed 30 pixels each
// way) moves the anchor 50 x 20 picture pixels at zoom 1 and 25 x 10 at
// zoom 2; the title and the success line say where it went, and the printed
// options make the same file without a window.
TEST_F(XvfbProgram, DragMovesThePictureWithThePointerInAResizedWindow) {
    struct Case {
        std::vector<std::string> zoom;
        const char* at;
        const char* repeat;
    } cases[] = {
        {{}, "at -15,3", "--at -15,3 --zoom 1"},
        {{"--zoom", "2"}, "at 10,13", "--at 10,13 --zoom 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeat);
        test::TempDir dir;
        const fs::path out = dir / "OUT.85S";
        std::vector<std::string> args = c.zoom;
        args.insert(args.end(), {rose().string(), out.string()});
        auto program = start(args);
        ASSERT_FALSE(window.empty()) << "no window; program said: " << program->err();
        ASSERT_TRUE(server->resize(window, 700, 460));
        // Screen pixel (150, 100) is window pixels 330..331, 230..231.
        const int x = 30 + 2 * 150 + 1, y = 30 + 2 * 100 + 1;
        ASSERT_TRUE(server->mouse_move(window, x, y));
        ASSERT_TRUE(server->mouse_down(1));
        for (int step = 1; step <= 5; ++step)
            ASSERT_TRUE(server->mouse_move(window, x + 20 * step, y + 8 * step));
        ASSERT_TRUE(server->mouse_up(1));
        EXPECT_NE(wait_for_title(has(c.at)).find(c.at), std::string::npos);

        auto code = capture_and_finish(*program, out);
        ASSERT_TRUE(code) << "the program did not end";
        ASSERT_EQ(*code, 0) << program->err();
        const std::vector<std::string> repeat = test::repeat_arguments(program->out());
        std::string printed;
        for (const auto& word : repeat) printed += (printed.empty() ? "" : " ") + word;
        EXPECT_EQ(printed, c.repeat) << program->out();
        std::vector<std::string> options{"--keys", "enter"};
        options.insert(options.end(), repeat.begin(), repeat.end());
        EXPECT_EQ(test::read_file(out), scripted(options, rose()).first);
    }
}

// Real wheel notches zoom about the pointer and undo each other exactly; a
// real drag is one step that Ctrl+Z takes back; a click ends the completion
// screen.
TEST_F(XvfbProgram, WheelNotchesZoomAboutThePointerAndADragIsUndone) {
    test::TempDir dir;
    const fs::path out = dir / "OUT.85S";
    auto program = start({rose().string(), out.string()});
    ASSERT_FALSE(window.empty()) << "no window; program said: " << program->err();
    // Screen pixel 130,80: 30.5 and 20.5 pixels left of and above the view
    // point, so at zoom 2 the anchor moves 15.25 and 10.25 toward it.
    ASSERT_TRUE(server->mouse_move(window, 3 * 130 + 1, 3 * 80 + 1));
    const std::string start_title = "zoom 1 - at 35,23 ";
    ASSERT_NE(wait_for_title(has(start_title)).find(start_title), std::string::npos);
    for (int notch = 0; notch < 5; ++notch) ASSERT_TRUE(server->click(4));
    const std::string doubled = "zoom 2 - at 20,13 ";
    EXPECT_NE(wait_for_title(has(doubled)).find(doubled), std::string::npos);
    for (int notch = 0; notch < 3; ++notch) ASSERT_TRUE(server->click(5));
    const std::string some = "zoom " + format_zoom(wheel_zoom(zoom_one, 2)) + " ";
    EXPECT_NE(wait_for_title(has(some)).find(some), std::string::npos);
    for (int notch = 0; notch < 2; ++notch) ASSERT_TRUE(server->click(5));
    EXPECT_NE(wait_for_title(has(start_title)).find(start_title), std::string::npos);

    // A drag of 20 screen pixels right over several frames, then Ctrl+Z.
    ASSERT_TRUE(server->mouse_down(1));
    for (int x = 1; x <= 4; ++x) {
        ASSERT_TRUE(server->mouse_move(window, 3 * (130 + 5 * x) + 1, 3 * 80 + 1));
        sleep_ms(40);
    }
    ASSERT_TRUE(server->mouse_up(1));
    const std::string dragged = "zoom 1 - at 15,23 ";
    EXPECT_NE(wait_for_title(has(dragged)).find(dragged), std::string::npos);
    ASSERT_TRUE(server->key_down("Control_L"));
    hold("z");
    ASSERT_TRUE(server->key_up("Control_L"));
    EXPECT_NE(wait_for_title(has(start_title)).find(start_title), std::string::npos);

    hold("Return");
    for (int i = 0; i < 400 && !fs::exists(out); ++i) sleep_ms(50);
    std::optional<int> code;
    for (int i = 0; i < 20 && !code; ++i) {
        ASSERT_TRUE(server->click(1));
        code = program->wait(1);
    }
    ASSERT_TRUE(code) << "a click did not end the completion screen";
    ASSERT_EQ(*code, 0) << program->err();
    EXPECT_EQ(test::read_file(out), scripted({"--keys", "enter"}, rose()).first);
}

// F: a wide and a tall picture fill the window one way and stay inside it.
TEST_F(XvfbProgram, FFitsAWideAndATallPicture) {
    std::array<std::uint8_t, 768> palette{};
    palette[3] = 252; // entry 1: red
    palette[255 * 3] = palette[255 * 3 + 1] = palette[255 * 3 + 2] = 252;
    struct Case {
        int w, h;
    } cases[] = {{250, 40}, {30, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        test::TempDir dir;
        const fs::path picture = dir / "pic.pcx", out = dir / "OUT.85S";
        test::write_file(picture, test::make_pcx(c.w, c.h, std::vector<std::uint8_t>(c.w * c.h, 1), palette));
        const auto [fitted, line] = scripted({"--keys", "f enter"}, picture);
        const std::vector<std::string> repeat = test::repeat_arguments(line);
        ASSERT_GE(repeat.size(), 4u) << line;

        auto program = start({picture.string(), out.string()});
        ASSERT_FALSE(window.empty()) << "no window; program said: " << program->err();
        hold("f");
        const std::string zoom = "zoom " + repeat[3] + " ";
        ASSERT_NE(wait_for_title(has(zoom)).find(zoom), std::string::npos);
        // The presented frame can trail the title by a frame or two.
        int left = 0, right = 0, top = 0, bottom = 0;
        bool inside = false;
        for (int attempt = 0; attempt < 50; ++attempt) {
            auto shot = server->screenshot(window);
            ASSERT_TRUE(shot);
            left = 320, right = -1, top = 200, bottom = -1;
            inside = true;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x) {
                    const auto p = shot->at(3 * x + 1, 3 * y + 1);
                    if (p[0] < 200 || p[1] > 50) continue; // not red
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    inside = inside && x >= 97 && x <= 224 && y >= 69 && y <= 132;
                }
            if (inside && (right - left + 1 >= 127 || bottom - top + 1 >= 63)) break;
            sleep_ms(50);
        }
        EXPECT_TRUE(inside) << left << ".." << right << " x " << top << ".." << bottom;
        if (c.w > c.h) {
            EXPECT_GE(right - left + 1, 127);
        } else {
            EXPECT_GE(bottom - top + 1, 63);
        }
        auto code = capture_and_finish(*program, out);
        ASSERT_TRUE(code);
        ASSERT_EQ(*code, 0) << program->err();
        EXPECT_EQ(test::read_file(out), fitted);
    }
}

// The title shows the zoom as it changes, a few times a second rather than
// at every frame, and settles on where the key left it.
TEST_F(XvfbProgram, TheTitleFollowsTheZoomAFewTimesASecond) {
    test::TempDir dir;
    auto program = start({rose().string(), (dir / "OUT.85S").string()});
    ASSERT_FALSE(window.empty()) << "no window; program said: " << program->err();
    const std::string first = "TINTCROP - rose.pcx - 70x46 - zoom 1 - at 35,23 - F1: keys";
    ASSERT_EQ(wait_for_title([&](const std::string& t) { return t == first; }), first);

    std::set<std::string> seen;
    ASSERT_TRUE(server->key_down("Prior"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) seen.insert(server->window_name(window));
    ASSERT_TRUE(server->key_up("Prior"));
    seen.erase(first);
    EXPECT_GE(seen.size(), 1u) << "the title did not follow the zoom";
    // About 50 frames changed the zoom; four titles a second at most.
    EXPECT_LE(seen.size(), 8u);
    // Held long enough to reach the bound: 0x40ACA.
    const std::string last = "TINTCROP - rose.pcx - 70x46 - zoom 4.04214 - at 35,23 - F1: keys";
    EXPECT_EQ(wait_for_title([&](const std::string& t) { return t == last; }), last);

    hold("Escape");
    auto code = program->wait(10);
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, 2);
}

// --show: the window's title names the file and the variable; a click ends it.
TEST_F(XvfbProgram, TheShowWindowSaysWhatItShowsAndAClickEndsIt) {
    test::TempDir dir;
    const fs::path file = dir / "R.85S";
    ASSERT_EQ(test::run_tintcrop({"--keys", "enter", rose().string(), file.string(), "ROSE"}).exit_code, 0);
    auto program = start({"--show", file.string()});
    ASSERT_FALSE(window.empty()) << "no window; program said: " << program->err();
    const std::string title = "TINTCROP - R.85S - variable ROSE";
    EXPECT_EQ(wait_for_title([&](const std::string& t) { return t == title; }), title);
    ASSERT_TRUE(server->mouse_move(window, 480, 300));
    std::optional<int> code;
    for (int i = 0; i < 10 && !code; ++i) {
        ASSERT_TRUE(server->click(3));
        code = program->wait(1);
    }
    ASSERT_TRUE(code) << "a click did not end it";
    EXPECT_EQ(*code, 0) << program->err();
}

} // namespace

// Shift+F, tapped as `xdotool key shift+f` taps it, fills the window: the
// framing and the file of --zoom fill.
TEST_F(XvfbProgram, ShiftFFillsTheWindowAsZoomFill) {
    std::array<std::uint8_t, 768> palette{};
    palette[3] = 252;
    palette[255 * 3] = palette[255 * 3 + 1] = palette[255 * 3 + 2] = 252;
    test::TempDir dir;
    const fs::path picture = dir / "pic.pcx", out = dir / "OUT.85S";
    std::vector<std::uint8_t> pixels(250 * 40);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(1 + i % 250 / 50);
    test::write_file(picture, test::make_pcx(250, 40, pixels, palette));
    const auto [filled, line] = scripted({"--keys", "enter", "--zoom", "fill"}, picture);
    const std::vector<std::string> repeat = test::repeat_arguments(line);
    ASSERT_GE(repeat.size(), 4u) << line;

    auto program = start({picture.string(), out.string()});
    ASSERT_FALSE(window.empty()) << "no window; program said: " << program->err();
    ASSERT_TRUE(server->key({"shift+f"}, 0));
    const std::string zoom = "zoom " + repeat[3] + " ";
    ASSERT_NE(wait_for_title(has(zoom)).find(zoom), std::string::npos);
    auto code = capture_and_finish(*program, out);
    ASSERT_TRUE(code);
    ASSERT_EQ(*code, 0) << program->err();
    EXPECT_EQ(test::read_file(out), filled);
}

// S, typed in the window, frames the subject as --at auto does, as one step
// that Ctrl+Z undoes.
TEST_F(XvfbProgram, SAimsAtTheSubjectAsAtAutoInOneUndoStep) {
    std::array<std::uint8_t, 768> palette{};
    for (int i = 0; i < 256; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<std::uint8_t>(i);
    test::TempDir dir;
    const fs::path picture = dir / "corner.pcx", out = dir / "OUT.85S";
    std::vector<std::uint8_t> pixels(320 * 200, 40);
    std::uint32_t seed = 3;
    for (int y = 140; y < 195; ++y)
        for (int x = 200; x < 310; ++x)
            pixels[y * 320 + x] = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    test::write_file(picture, test::make_pcx(320, 200, pixels, palette));
    const auto [framed, line] = scripted({"--keys", "enter", "--at", "auto"}, picture);
    const std::vector<std::string> repeat = test::repeat_arguments(line);
    ASSERT_GE(repeat.size(), 4u) << line;
    ASSERT_NE(repeat[1], "160,100") << "the subject is off the centre";

    auto program = start({picture.string(), out.string()});
    ASSERT_FALSE(window.empty()) << "no window; program said: " << program->err();
    const std::string at = " at " + repeat[1] + " ";
    ASSERT_TRUE(server->key({"s"}, 0));
    ASSERT_NE(wait_for_title(has(at)).find(at), std::string::npos);
    ASSERT_TRUE(server->key({"ctrl+z"}, 12));
    ASSERT_NE(wait_for_title(has(" at 160,100 ")).find(" at 160,100 "), std::string::npos);
    ASSERT_TRUE(server->key({"s"}, 0));
    ASSERT_NE(wait_for_title(has(at)).find(at), std::string::npos);
    auto code = capture_and_finish(*program, out);
    ASSERT_TRUE(code);
    ASSERT_EQ(*code, 0) << program->err();
    EXPECT_EQ(test::read_file(out), framed);
}

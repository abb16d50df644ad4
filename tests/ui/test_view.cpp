// The framing view and the grey capture, run in-process on the headless
// platform: colours, key handling, what each screen shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "calcfile/ti85.h"
#include "keyboard/keyboard.h"
#include "platform/headless.h"
#include "screen/font.h"
#include "screen/screen.h"
#include "test_support.h"
#include "ui/frame_drawing.h"
#include "ui/framing_view.h"
#include "ui/grey_capture.h"
#include "ui/session.h"

namespace {

// Four neighbouring indices share each grey, so indices 100 and 200 are levels 25 and 50. The
// brightest value, 63, first appears at index 252, which is why the tests below expect 252 rather
// than 255.
Palette grey_ramp() {
    Palette p{};
    for (int i = 0; i < 256; ++i) p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = static_cast<std::uint8_t>(i / 4);
    return p;
}

TEST(FrameColours, DarkestAndBrightestByAverageLowestIndexWins) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::array<std::uint8_t, 3>>> entries; // over an all-(20,20,20) palette
        int darkest, brightest;
    } cases[] = {
        {"all equally bright", {}, 0, 0},
        {"ties take the lowest index",
         {{5, {1, 1, 1}}, {9, {0, 3, 0}}, {7, {60, 60, 60}}, {8, {63, 57, 60}}},
         5,
         7},
        {"brightness is the integer average", {{3, {0, 0, 2}}, {4, {0, 0, 0}}}, 3, 0},
    };
    // Each case overrides a few entries of a flat palette of 20s. In the second, (1,1,1) and
    // (0,3,0) both average 1, and (60,60,60) and (63,57,60) both average 60, so the lower indices
    // 5 and 7 win whatever their order in the list. In the third, (0,0,2) averages 2 / 3 = 0 and
    // ties with true black at index 4, so index 3 wins.
    for (const auto& c : cases) {
        Palette p;
        p.fill(20);
        for (const auto& [index, rgb] : c.entries)
            for (int k = 0; k < 3; ++k) p[index * 3 + k] = rgb[k];
        ViewState s;
        choose_frame_colours(p, s);
        EXPECT_EQ(s.darkest, c.darkest) << c.what;
        EXPECT_EQ(s.brightest, c.brightest) << c.what;
    }
    // With every entry black nothing stands out at either end, and both choices must still be a
    // valid index, 0.
    Palette black{};
    ViewState s;
    choose_frame_colours(black, s);
    EXPECT_EQ(s.darkest, 0);
    EXPECT_EQ(s.brightest, 0);
}

// The anchor starts at the picture's centre, 100 / 2 and 51 / 2 rounded down. The dark and bright
// indices differ so that a change of surround can be seen.
class Keys : public testing::Test {
  protected:
    void SetUp() override {
        install_key_table();
        image.width = 100;
        image.height = 51;
        image.anchor_x = 50;
        image.anchor_y = 25;
        state.darkest = 3;
        state.brightest = 9;
        state.surround = 3;
    }
    void TearDown() override { remove_key_table(); }
    // One pass with exactly these keys down. The table is cleared first, so a key missing from the
    // list counts as released, while image and state carry over from pass to pass.
    PassResult pass(std::initializer_list<std::uint8_t> held) {
        key_table.fill(0);
        for (auto k : held) key_table[k] = 1;
        return apply_held_keys(image, state);
    }
    Image image;
    ViewState state;
};

TEST_F(Keys, ZoomStepsAndLimits) {
    pass({scan_page_up});
    EXPECT_EQ(state.zoom, 0x10700);
    pass({scan_page_down});
    EXPECT_EQ(state.zoom, 0xFDC1);
    state.zoom = zoom_one;
    pass({scan_page_down});
    EXPECT_EQ(state.zoom, 0xF700);
    state.zoom = zoom_one;
    // A step in multiplies by 263/256 and a step out by 247/256, so the two don't undo each other:
    // from zoom one they leave 263 * 247 = 64961, which is 0xFDC1.
    pass({scan_page_up, scan_page_down}); // in, then out, in one pass
    EXPECT_EQ(state.zoom, 0xFDC1);

    state.zoom = zoom_one;
    // The limit is tested before the step, not applied to its result. The 52nd press starts below
    // 0x40000 and may overshoot to 0x40ACA; the 53rd then changes nothing.
    for (int i = 0; i < 51; ++i) pass({scan_page_up});
    EXPECT_LT(state.zoom, 0x40000);
    pass({scan_page_up});
    EXPECT_EQ(state.zoom, 0x40ACA);
    pass({scan_page_up});
    EXPECT_EQ(state.zoom, 0x40ACA);

    state.zoom = zoom_one;
    for (int i = 0; i < 75; ++i) pass({scan_page_down});
    EXPECT_EQ(state.zoom, 0xFEB);
    pass({scan_page_down});
    EXPECT_EQ(state.zoom, 0xFEB);

    image.anchor_x = -40;
    pass({scan_home});
    EXPECT_EQ(state.zoom, zoom_one);
    EXPECT_EQ(image.anchor_x, 50);
    EXPECT_EQ(image.anchor_y, 25);
}

TEST_F(Keys, PanningStepsAndOverrides) {
    // Alt makes the step 1 instead of 5, so three passes take the anchor from 50 to 53. Left and
    // Up raise the anchor, Right and Down lower it.
    for (int i = 0; i < 3; ++i) pass({scan_alt, scan_left});
    EXPECT_EQ(image.anchor_x, 53);
    pass({scan_up});
    EXPECT_EQ(image.anchor_y, 30);
    // Opposite arrows held in the same pass cancel out.
    pass({scan_left, scan_right, scan_up, scan_down});
    EXPECT_EQ(image.anchor_x, 53);
    EXPECT_EQ(image.anchor_y, 30);
    pass({scan_right, scan_down});
    EXPECT_EQ(image.anchor_x, 48);
    EXPECT_EQ(image.anchor_y, 25);
    // Keypad 5 recentres over the arrows of the same pass and keeps the zoom.
    state.zoom = 0x20000;
    pass({scan_left, scan_keypad_5});
    EXPECT_EQ(image.anchor_x, 50);
    EXPECT_EQ(state.zoom, 0x20000);
    // Unclamped: the picture can leave the screen entirely.
    for (int i = 0; i < 200; ++i) pass({scan_left});
    EXPECT_EQ(image.anchor_x, 1050);
}

TEST_F(Keys, BTogglesOncePerPressAndEscBeatsEnter) {
    EXPECT_EQ(pass({scan_b}), PassResult::next);
    EXPECT_EQ(state.surround, 9);
    // Holding B over further passes must not toggle again; only the empty pass below, which
    // releases it, arms the next press.
    for (int i = 0; i < 10; ++i) pass({scan_b});
    EXPECT_EQ(state.surround, 9);
    pass({});
    pass({scan_b});
    EXPECT_EQ(state.surround, 3);
    EXPECT_EQ(pass({scan_enter}), PassResult::capture);
    EXPECT_EQ(pass({scan_enter, scan_esc}), PassResult::escape);
}

// The level is the sum of the three components divided by 24, rounded down: 23 gives 0, 24 gives
// 1, and both 188 and 189 give 7, so full white stays within eight levels.
TEST(GreyLevel, SumOverTwentyFour) {
    Palette p{};
    const std::array<std::array<std::uint8_t, 3>, 5> rgb{
        {{0, 0, 0}, {7, 8, 8}, {8, 8, 8}, {63, 63, 62}, {63, 63, 63}}};
    const std::uint8_t expected[] = {0, 0, 1, 7, 7};
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 3; ++k) p[i * 3 + k] = rgb[i][k];
        EXPECT_EQ(grey_level(p, static_cast<std::uint8_t>(i)), expected[i]) << i;
    }
}

// Runs the view on the headless platform with a held-key script.
class Screens : public testing::Test {
  protected:
    void SetUp() override {
        test::reset_globals();
        set_platform(&headless);
    }
    // This runs before the fixture's members are destroyed, so the globals are reset while the
    // headless platform still exists.
    void TearDown() override { test::reset_globals(); }
    // What the display session does before the view.
    void open_display() {
        choose_frame_colours(palette, state);
        open_screen_buffer();
        ASSERT_TRUE(set_video_mode(mode_graphics));
    }
    std::uint8_t at(int x, int y) const { return headless.shown()[y * 320 + x]; }
    // A 9x7 picture of index 100 with index 200 at its centre (4,3), in a
    // block the Image owns as a loaded one does.
    void small_picture() {
        image.pixels = static_cast<std::uint8_t*>(std::malloc(63));
        std::memset(image.pixels, 100, 63);
        image.pixels[3 * 9 + 4] = 200;
        image.width = 9;
        image.height = 7;
        image.size = 63;
    }
    HeadlessPlatform headless;
    test::TempDir dir;
    Image image;
    Palette palette = grey_ramp();
    ViewState state;
};

TEST_F(Screens, ViewPlacesPictureFramesAndCaptions) {
    small_picture();
    headless.set_script({{{}, 1}, {{scan_b}, 1}, {{}, 1}, {{scan_enter}, 1}});
    open_display();
    ASSERT_EQ(run_framing_view(image, palette, state), ViewOutcome::captured);
    // The fixture never touches the key table, so the view itself must have removed it before
    // returning.
    EXPECT_FALSE(key_table_installed());
    EXPECT_EQ(headless.frames_shown(), 4);
    EXPECT_EQ(state.darkest, 0);
    EXPECT_EQ(state.brightest, 252);
    // After B: bright surround, dark inner frame, bright outer frame.
    EXPECT_EQ(at(161, 101), 200);
    // The centre pixel lands on (161,101), so the picture's top left corner lies 4 left and 3 up.
    EXPECT_EQ(at(157, 98), 100);
    EXPECT_EQ(at(0, 0), 252);
    // The inner frame's corners enclose columns 97 to 224 and rows 69 to 132, the 128 x 64
    // captured window. The outer frame runs one pixel further out.
    EXPECT_EQ(at(96, 68), 0);
    EXPECT_EQ(at(225, 133), 0);
    EXPECT_EQ(at(95, 67), 252);
    EXPECT_EQ(at(226, 134), 252);
    EXPECT_EQ(at(97, 69), 252); // the window where the picture does not reach
    EXPECT_EQ(headless.palette()[252 * 3], 63);
}

TEST_F(Screens, ViewStartsDarkAndCapturesInGrey) {
    small_picture();
    // Enter in the very first pass leaves the surround dark, so the frame colours are the reverse
    // of the previous test's.
    headless.set_script({{{scan_enter}, 1}});
    open_display();
    ASSERT_EQ(run_framing_view(image, palette, state), ViewOutcome::captured);
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(96, 68), 252);
    EXPECT_EQ(at(95, 67), 0);
    int title = 0, prompt = 0;
    // The surround is dark here, so bright pixels in these bands belong to the captions. The
    // counts show that text was drawn, not what it says.
    for (int y = 136; y < 154; ++y)
        for (int x = 100; x < 220; ++x) title += at(x, y) == 252;
    for (int y = 155; y < 163; ++y)
        for (int x = 72; x < 248; ++x) prompt += at(x, y) == 252;
    EXPECT_GT(title, 100);
    EXPECT_GT(prompt, 100);

    Naming naming{"", (dir / "V.85S").string(), "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB"};
    ASSERT_EQ(run_grey_capture(image, palette, state, naming, {}).end, RunEnd::written);
    close_screen_buffer();
    // The checks below read the last frame shown, which the headless platform still returns after
    // the display is closed.
    set_video_mode(mode_text);
    EXPECT_EQ(test::read_file(naming.output_path).size(), 3149u);
    // Picture index 100 is (25,25,25): level 3; 200 is (50,50,50): level 6;
    // the surround, index 0, level 0.
    EXPECT_EQ(at(161, 101), 6);
    // The sums 75 and 150 divided by 24 give 3 and 6.
    EXPECT_EQ(at(160, 101), 3);
    EXPECT_EQ(at(97, 69), 0);
    for (int x = 0; x < 320; ++x) EXPECT_EQ(at(x, 0), 2);
    for (int x = 96; x <= 225; ++x) EXPECT_EQ(at(x, 68), 7);
    // Column 226 held the view's outer frame; in the capture it is plain background again.
    for (int y = 69; y <= 132; ++y) EXPECT_EQ(at(226, y), 2);
    // An 8-character name starts at column 128: black copy, then the white
    // one a pixel right and down.
    EXPECT_EQ(at(127, 140), 2);
    EXPECT_EQ(at(128, 140), 0);
    EXPECT_EQ(at(129, 140), 7);
    EXPECT_EQ(at(136, 137), 7);
    const std::uint8_t greys[] = {0, 8, 16, 24, 32, 40, 48, 63};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(headless.palette()[i * 3 + 1], greys[i]);
    // Entry 8 still holds the ramp's 8 / 4 = 2, so setting the eight greys left it alone.
    EXPECT_EQ(headless.palette()[8 * 3], 2);
    EXPECT_FALSE(headless.display_open());
}

TEST_F(Screens, NoDisplayReleasesTheBuffer) {
    small_picture();
    headless.refuse_display("no screen here");
    // The session opens the display itself, so open_display is not called. A refusal must pass on
    // the platform's reason, give back the screen buffer and show no frame.
    const RunOutcome outcome = run_display_session(image, palette, {}, {});
    EXPECT_EQ(outcome.end, RunEnd::no_display);
    EXPECT_EQ(outcome.reason, "no screen here");
    EXPECT_EQ(buffered, 0);
    EXPECT_EQ(headless.frames_shown(), 0);
}

} // namespace

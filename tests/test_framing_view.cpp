// The framing view's ways in besides the DOS keys, run in-process on the
// headless platform: the fit key, the pointer's drags and wheel, the list of
// keys, the title, and starting from given numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "flow/view.h"
#include "keyboard/keyboard.h"
#include "platform/headless.h"
#include "screen/screen.h"
#include "screen_fixture.h"
#include "test_support.h"

namespace {

// A w x h picture of one palette index, in a block the Image owns as a
// loaded one does.
void make_picture(Image& image, int w, int h, std::uint8_t index = 1) {
    release_image_pixels(image);
    const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    image.pixels = static_cast<std::uint8_t*>(std::malloc(size ? size : 1));
    std::memset(image.pixels, index, size);
    image.width = static_cast<std::uint16_t>(w);
    image.height = static_cast<std::uint16_t>(h);
    image.size = static_cast<std::uint32_t>(size);
    image.anchor_x = static_cast<std::int16_t>(w / 2);
    image.anchor_y = static_cast<std::int16_t>(h / 2);
}

// What the picture (index 1) covers when drawn centred at `zoom` on a screen
// of 0s.
struct Drawn {
    bool inside = true; // no pixel outside the 128x64 window
    int width = 0, height = 0;
};
Drawn draw_centred(test::GuardedScreen& screen, const Image& image, Fixed16 zoom) {
    screen.fill(0);
    draw_image_scaled(image, view_point_x, view_point_y, zoom, zoom);
    Drawn drawn;
    int left = screen_width, right = -1, top = screen_height, bottom = -1;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            if (screen.at(x, y) != 1) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
            if (x < capture_window.left || x > capture_window.right || y < capture_window.top ||
                y > capture_window.bottom)
                drawn.inside = false;
        }
    drawn.width = right - left + 1;
    drawn.height = bottom - top + 1;
    return drawn;
}

// The picture, by its exact size, no larger than the window at this zoom.
bool no_larger(const Image& image, Fixed16 zoom) {
    return std::int64_t{zoom} * image.width <= std::int64_t{128} << 16 &&
           std::int64_t{zoom} * image.height <= std::int64_t{64} << 16;
}

// The picture's drawn size, rounded down as the drawing rounds it, no
// larger than the window at this zoom.
bool drawn_no_larger(const Image& image, Fixed16 zoom) {
    return (std::int64_t{zoom} * image.width) >> 16 <= 128 && (std::int64_t{zoom} * image.height) >> 16 <= 64;
}

TEST(FitZoom, TheZoomAtWhichTheWholePictureFillsTheMostOfTheWindow) {
    struct Case {
        int w, h;
        Fixed16 expect;       // 0: whatever the properties below give
        int fills_w, fills_h; // 0: not checked; else the drawn size it must have
    } cases[] = {
        {128, 64, zoom_one, 0, 0}, // exactly the window: 1.0, not a zoom just above that draws the same
        {256, 128, 0x8000, 0, 0},
        {64, 32, 0x20000, 0, 0},
        {2048, 1024, zoom_min, 0, 0},
        {10, 10, zoom_max, 0, 0},
        {1, 1, zoom_max, 0, 0},
        // The window's shape at sizes whose exact fit rounds the drawing down
        // a pixel: every one of the 8,192 pixels, and the long side whole.
        {640, 320, 0, 128, 64},
        {1280, 640, 0, 128, 64},
        {2000, 1000, 0, 128, 64},
        {70, 46, 0, 0, 64},
        {900, 300, 0, 128, 0},
        {300, 600, 0, 0, 64},
        {100, 10, 0, 128, 0},
        {300, 40, 0, 0, 0},
        {30, 180, 0, 0, 0},
        {129, 65, 0, 0, 0},
        {127, 63, 0, 0, 0},
        {255, 3, 0, 0, 0},
        {9, 255, 0, 0, 0},
        {320, 200, 0, 0, 0},
        {201, 99, 0, 0, 0},
        {33, 10, 0, 0, 0},
        {10, 17, 0, 0, 0},
        {41, 20, 0, 0, 0}, // odd sizes where the largest zoom no larger than the window spills by one
    };
    test::GuardedScreen screen;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Image image;
        make_picture(image, c.w, c.h);
        const Fixed16 zoom = fit_zoom(image);
        if (c.expect) {
            EXPECT_EQ(zoom, c.expect);
        }
        ASSERT_GE(zoom, zoom_min);
        ASSERT_LE(zoom, zoom_max);
        const Drawn drawn = draw_centred(screen, image, zoom);
        EXPECT_TRUE(drawn.inside);
        EXPECT_TRUE(drawn_no_larger(image, zoom));
        if (c.fills_w) {
            EXPECT_EQ(drawn.width, c.fills_w);
        }
        if (c.fills_h) {
            EXPECT_EQ(drawn.height, c.fills_h);
        }
        // It fills the window one way, unless the zoom is at a bound: within,
        // for an odd size, the screen pixel and the picture pixel by which
        // the centre is off the middle.
        const int slack = 1 + zoom / 65536;
        if (zoom != zoom_max && zoom != zoom_min) {
            EXPECT_TRUE(drawn.width >= 128 - slack || drawn.height >= 64 - slack)
                << drawn.width << "x" << drawn.height;
        }
        // No larger zoom at which the picture is no larger than the window
        // by its exact size draws more of the window.
        for (Fixed16 more = zoom + 1; more <= zoom_max && no_larger(image, more); ++more) {
            const Drawn other = draw_centred(screen, image, more);
            ASSERT_FALSE(other.inside && other.width * other.height > drawn.width * drawn.height)
                << "more at " << more;
        }
    }
    EXPECT_TRUE(screen.guards_intact());
    // Too long to fit at any zoom: the smallest.
    Image strip;
    make_picture(strip, 65535, 1);
    EXPECT_EQ(fit_zoom(strip), zoom_min);
}

class Pass : public testing::Test {
  protected:
    void SetUp() override {
        make_picture(image, 100, 51);
        state.darkest = 3;
        state.brightest = 9;
        state.surround = 3;
    }
    PassResult pass(std::initializer_list<std::uint8_t> held) {
        key_table.fill(0);
        for (auto k : held) key_table[k] = 1;
        return apply_held_keys(image, state);
    }
    void at(std::int16_t x, std::int16_t y, Fixed16 zoom) {
        image.anchor_x = x;
        image.anchor_y = y;
        state.zoom = zoom;
        state.drag_rest_x = state.drag_rest_y = 0;
    }
    Image image;
    ViewState state;
};

TEST_F(Pass, FFitsAndCentresLikeHomeAndStepsAfter) {
    at(-40, 7, 0x30000);
    pass({scan_f});
    EXPECT_EQ(state.zoom, fit_zoom(image));
    EXPECT_EQ(image.anchor_x, 50);
    EXPECT_EQ(image.anchor_y, 25);
    pass({scan_f}); // held: stays
    EXPECT_EQ(state.zoom, fit_zoom(image));
    pass({scan_f, scan_page_up});
    EXPECT_EQ(state.zoom, zoom_step_in(fit_zoom(image)));
    pass({scan_home});
    EXPECT_EQ(state.zoom, zoom_one);
}

TEST_F(Pass, DragMovesTheAnchorByTheDragOverTheZoom) {
    struct Case {
        Fixed16 zoom;
        int drag_x, drag_y, moved_x, moved_y;
    } cases[] = {
        {zoom_one, 50, 20, -50, -20}, {0x20000, 50, 20, -25, -10},   {0x20000, -50, 7, 25, -3},
        {0x8000, 3, -1, -6, 2},       {0x10700, 100, -100, -97, 97}, // 100 / 1.02734375 = 97.3
        {zoom_min, 1, 0, -16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        at(10, 10, c.zoom);
        apply_pointer(image, state, {c.drag_x, c.drag_y, 0});
        EXPECT_EQ(image.anchor_x, 10 + c.moved_x);
        EXPECT_EQ(image.anchor_y, 10 + c.moved_y);
        EXPECT_EQ(state.zoom, c.zoom);
    }
    // Slow drags add up: at zoom 4 each screen pixel is a quarter of a
    // picture pixel.
    at(10, 10, 0x40000);
    for (int i = 0; i < 3; ++i) apply_pointer(image, state, {1, 0, 0});
    EXPECT_EQ(image.anchor_x, 10);
    apply_pointer(image, state, {1, 0, 0});
    EXPECT_EQ(image.anchor_x, 9);
    for (int i = 0; i < 6; ++i) apply_pointer(image, state, {1, 0, 0});
    EXPECT_EQ(image.anchor_x, 8); // 2.5 moved
    for (int i = 0; i < 10; ++i) apply_pointer(image, state, {-1, 0, 0});
    EXPECT_EQ(image.anchor_x, 10) << "back where it started";
    // A thousand one-pixel drags go as far as one of a thousand.
    at(0, 0, 0x10700);
    for (int i = 0; i < 1000; ++i) apply_pointer(image, state, {1, -1, 0});
    EXPECT_EQ(image.anchor_x, -973);
    EXPECT_EQ(image.anchor_y, 973);
    // The anchor wraps as the keys make it.
    at(32000, 0, zoom_min);
    apply_pointer(image, state, {-100, 0, 0});
    EXPECT_EQ(image.anchor_x, static_cast<std::int16_t>(32000 + 1600));
}

TEST_F(Pass, EachWheelNotchIsFiveZoomKeySteps) {
    auto by_keys = [&](std::uint8_t key, int passes, Fixed16 from) {
        ViewState other;
        other.zoom = from;
        Image same;
        make_picture(same, 100, 51);
        for (int i = 0; i < passes; ++i) {
            key_table.fill(0);
            key_table[key] = 1;
            apply_held_keys(same, other);
        }
        return other.zoom;
    };
    struct Case {
        Fixed16 from;
        int notches;
        std::uint8_t key;
        int passes;
    } cases[] = {
        {zoom_one, 1, scan_page_up, 5},
        {zoom_one, 3, scan_page_up, 15},
        {zoom_one, -2, scan_page_down, 10},
        {0x3F000, 1, scan_page_up, 5}, // stops just past the bound, as the key does
        {zoom_one, 100, scan_page_up, 100},
        {zoom_one, -100, scan_page_down, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.notches));
        at(10, 10, c.from);
        apply_pointer(image, state, {0, 0, c.notches});
        EXPECT_EQ(state.zoom, by_keys(c.key, c.passes, c.from));
        EXPECT_EQ(image.anchor_x, 10);
    }
    at(10, 10, zoom_one);
    apply_pointer(image, state, {0, 0, 100});
    EXPECT_EQ(state.zoom, 0x40ACA);
}

TEST_F(Pass, F1ShowsTheKeysAndAnyKeyClosesThem) {
    EXPECT_EQ(pass({scan_f1}), PassResult::next);
    EXPECT_TRUE(state.help_shown);
    pass({scan_f1}); // held: no new press
    EXPECT_TRUE(state.help_shown);
    pass({});
    EXPECT_TRUE(state.help_shown);
    // A key closes the list and does what it does.
    pass({scan_left});
    EXPECT_FALSE(state.help_shown);
    EXPECT_EQ(image.anchor_x, 55);
    // Keys already held when F1 goes down do not close it.
    pass({scan_left, scan_f1});
    pass({scan_left});
    EXPECT_TRUE(state.help_shown);
    // F1 closes it again, and Enter that closes it captures.
    pass({scan_f1});
    EXPECT_FALSE(state.help_shown);
    pass({});
    pass({scan_f1});
    EXPECT_EQ(pass({scan_enter}), PassResult::capture);
    EXPECT_FALSE(state.help_shown);
    // Esc closes it and nothing more, until it is let go.
    pass({});
    pass({scan_f1});
    pass({});
    EXPECT_EQ(pass({scan_esc}), PassResult::next);
    EXPECT_FALSE(state.help_shown);
    EXPECT_EQ(pass({scan_esc}), PassResult::next);
    EXPECT_EQ(pass({scan_esc, scan_enter}), PassResult::capture);
    pass({});
    EXPECT_EQ(pass({scan_esc}), PassResult::escape);
    // The pointer closes it too.
    pass({});
    pass({scan_f1});
    apply_pointer(image, state, {0, 0, 1});
    EXPECT_FALSE(state.help_shown);
}

TEST(SurroundInWindow, WhereThePictureLeavesSomeOfTheWindow) {
    test::GuardedScreen screen(7);
    ViewState state;
    Image image;
    make_picture(image, 200, 100, 0);
    EXPECT_FALSE(surround_in_window(image, state));
    image.anchor_x = 137; // the right edge now falls inside the window
    EXPECT_TRUE(surround_in_window(image, state));
    state.zoom = 0x8000;
    image.anchor_x = 100;
    EXPECT_TRUE(surround_in_window(image, state));
    // The screen buffer is not touched.
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) ASSERT_EQ(screen.at(x, y), 7);

    state.darkest = 1;
    state.brightest = 2;
    state.surround = 2;
    EXPECT_TRUE(current_framing(image, state).bright_surround_shown);
    state.surround = 1;
    EXPECT_FALSE(current_framing(image, state).bright_surround_shown);
    state.surround = 2;
    state.zoom = zoom_one;
    EXPECT_FALSE(current_framing(image, state).bright_surround_shown);
}

// Runs the view on the headless platform.
class View : public testing::Test {
  protected:
    void SetUp() override {
        test::reset_globals();
        set_platform(&headless);
        palette[252 * 3] = palette[252 * 3 + 1] = palette[252 * 3 + 2] = 63;
        choose_frame_colours(palette, state);
        open_screen_buffer();
        ASSERT_TRUE(set_video_mode(mode_graphics));
        make_picture(image, 9, 7, 100);
    }
    void TearDown() override { test::reset_globals(); }
    std::uint8_t at(int x, int y) const { return headless.shown()[y * 320 + x]; }
    HeadlessPlatform headless;
    Image image;
    Palette palette{};
    ViewState state;
    FlowOptions options;
};

TEST_F(View, TheKeysListShowsAboveTheWindowOnly) {
    headless.set_script({{{}, 1}, {{scan_enter}, 1}});
    ASSERT_EQ(run_framing_view(image, palette, state, options), ViewOutcome::captured);
    const auto plain = headless.shown();
    headless.set_script({{{scan_f1}, 1}, {{}, 1}, {{scan_enter}, 1}});
    ASSERT_EQ(run_framing_view(image, palette, state, options), ViewOutcome::captured);
    const auto with_help = headless.shown();
    int lit = 0;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * screen_width + x;
            if (y > 65) {
                ASSERT_EQ(with_help[i], plain[i]) << x << "," << y;
            }
            lit += y <= 65 && with_help[i] == 252;
        }
    EXPECT_GT(lit, 1000) << "the list's text";
}

TEST_F(View, TheTitleFollowsTheFraming) {
    options.picture_path = "pics/we\xFFird\x01name.pcx";
    headless.set_script({{{scan_page_up}, 1}, {{scan_right}, 1}, {{scan_page_up}, 100}, {{scan_enter}, 1}});
    ASSERT_EQ(run_framing_view(image, palette, state, options), ViewOutcome::captured);
    EXPECT_EQ(headless.title(), "TINTCROP - we?ird?name.pcx - 9x7 - zoom 4.04214"
                                " - at -1,3 - F1: keys"); // 0x40ACA, where the key stops
    // 103 passes, one title to start and one to leave, and few between.
    EXPECT_GE(headless.titles_set(), 2);
    EXPECT_LE(headless.titles_set(), 10);

    options.picture_path = "photo.jpg";
    options.original_width = 4000;
    options.original_height = 3000;
    headless.set_script({{{scan_enter}, 1}});
    run_framing_view(image, palette, state, options);
    EXPECT_EQ(headless.title(), "TINTCROP - photo.jpg - 9x7 (from 4000x3000) - zoom 1 - at 4,3 - F1: keys");
}

TEST_F(View, StartsWhereTheOptionsSayAndTakesThePointerEachPass) {
    options.start.zoom = FramingStart::Zoom::given;
    options.start.given_zoom = 0x20000;
    options.start.at = true;
    options.start.at_x = -7;
    options.start.at_y = 30;
    options.start.bright_surround = true;
    headless.push_pointer({10, -4, 0});
    headless.set_script({{{}, 1}, {{scan_enter}, 1}});
    ASSERT_EQ(run_framing_view(image, palette, state, options), ViewOutcome::captured);
    EXPECT_EQ(image.anchor_x, -12);
    EXPECT_EQ(image.anchor_y, 32);
    EXPECT_EQ(state.zoom, 0x20000);
    EXPECT_EQ(state.surround, state.brightest);

    options.start = {};
    options.start.zoom = FramingStart::Zoom::fit;
    options.start.at = true;
    options.start.at_x = 1;
    options.start.at_y = 2;
    headless.set_script({{{scan_enter}, 1}});
    run_framing_view(image, palette, state, options);
    EXPECT_EQ(state.zoom, fit_zoom(image));
    EXPECT_EQ(image.anchor_x, 1);
    EXPECT_EQ(image.anchor_y, 2);
    EXPECT_EQ(state.surround, state.darkest);
}

} // namespace

namespace {

// The title names the file, the loaded size and the size it was reduced from.
TEST(Title, SaysWhatIsFramed) {
    Image image;
    image.width = 2048;
    image.height = 1024;
    image.anchor_x = 35;
    image.anchor_y = -23;
    ViewState state;
    state.zoom = 0x10700;
    FlowOptions options;
    options.picture_path = "photos/holiday.jpg";
    EXPECT_EQ(view_title(image, state, options),
              "TINTCROP - holiday.jpg - 2048x1024 - zoom 1.02734 - at 35,-23 - F1: keys");
    options.original_width = 4000;
    options.original_height = 2000;
    EXPECT_EQ(view_title(image, state, options),
              "TINTCROP - holiday.jpg - 2048x1024 (from 4000x2000) - zoom 1.02734 - at 35,-23 - F1: keys");
}

} // namespace

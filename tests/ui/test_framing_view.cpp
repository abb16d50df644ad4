// The framing view's ways in besides the DOS keys, run in-process on the
// headless platform: the fit key, the pointer's drags and wheel, the list of
// keys, the title, and starting from given numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "capture/framing_numbers.h"

#include "keyboard/keyboard.h"
#include "platform/headless.h"
#include "screen/screen.h"
#include "screen_fixture.h"
#include "test_support.h"
#include "ui/frame_drawing.h"
#include "ui/framing_view.h"

void PrintTo(const FramingPoint& p, std::ostream* out) {
    *out << "at " << p.anchor_x << "," << p.anchor_y << " rest " << p.rest_x << "," << p.rest_y << " zoom "
         << p.zoom << " surround " << int{p.surround};
}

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
            if (x < capture_rect.left || x > capture_rect.right || y < capture_rect.top ||
                y > capture_rect.bottom)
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

// A notch at screen pixel (x, y).
PointerInput notches(int n, int x = view_point_x, int y = view_point_y) {
    PointerInput p;
    p.wheel = n;
    p.wheel_x = x;
    p.wheel_y = y;
    return p;
}

TEST_F(Pass, WheelNotchesAreExactInversesAndDoubleTheZoomEveryFive) {
    struct Case {
        Fixed16 from;
        int x, y;
        std::vector<int> turns; // adding up to 0
    } cases[] = {
        {zoom_one,
         view_point_x,
         view_point_y,
         {1, 1, -1, -1}}, // drifted to 0.91254 when notches were key steps
        {zoom_one, 100, 70, {2, -2}},
        {0x10700, 224, 132, {3, -1, -1, -1}},
        {0x8123, 0, 199, {-4, 7, -3}},
        {zoom_given_min, 150, 80, {5, -5}},
        {0x40ACA, 300, 10, {-2, 2}}, // past the bound by the keys: back down and up again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        at(40, 20, c.from);
        state.drag_rest_x = 1234; // a drag's rest survives too
        const FramingPoint start = framing_point(image, state);
        for (int turn : c.turns) apply_pointer(image, state, notches(turn, c.x, c.y));
        EXPECT_EQ(framing_point(image, state), start);
    }
    // Five notches double the zoom; past the bounds a notch is not taken.
    struct Zooms {
        int notches;
        Fixed16 zoom;
    } zooms[] = {{5, 0x20000},    {-5, 0x8000},    {10, zoom_max}, {11, zoom_max},
                 {-20, zoom_min}, {-25, zoom_min}, {1, 75281}};
    for (const Zooms& z : zooms) {
        at(40, 20, zoom_one);
        apply_pointer(image, state, notches(z.notches));
        EXPECT_EQ(state.zoom, z.zoom) << z.notches;
    }
    // Notch by notch or all at once: the same.
    at(40, 20, zoom_one);
    for (int i = 0; i < 7; ++i) apply_pointer(image, state, notches(1, 120, 90));
    const FramingPoint one_by_one = framing_point(image, state);
    at(40, 20, zoom_one);
    apply_pointer(image, state, notches(7, 120, 90));
    EXPECT_EQ(framing_point(image, state), one_by_one);
    // The keys keep their steps.
    at(40, 20, zoom_one);
    pass({scan_page_up});
    EXPECT_EQ(state.zoom, zoom_step_in(zoom_one));
}

TEST_F(Pass, TheWheelZoomsAboutThePointer) {
    // Each picture pixel holds its column (or its line): what the screen
    // shows under the pointer says which picture point is there.
    test::GuardedScreen screen;
    for (bool lines : {false, true}) {
        make_picture(image, 250, 250);
        for (int y = 0; y < 250; ++y)
            for (int x = 0; x < 250; ++x)
                image.pixels[y * 250 + x] = static_cast<std::uint8_t>(lines ? y : x);
        const struct {
            int x, y;
            Fixed16 zoom;
        } points[] = {{100, 75, zoom_one}, {220, 130, 0x18000}, {161, 101, zoom_one}, {130, 72, 0x28000}};
        for (const auto& p : points) {
            SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y) + (lines ? " lines" : " columns"));
            at(125, 125, p.zoom);
            auto under = [&] {
                screen.fill(0);
                draw_image_scaled(image, view_point_x, view_point_y, state.zoom, state.zoom);
                return static_cast<int>(screen.at(p.x, p.y));
            };
            const int first = under();
            for (int turn : {1, 1, 1, -1, -1, -1, -1, -1}) {
                apply_pointer(image, state, notches(turn, p.x, p.y));
                // Within the picture pixel a rounded anchor may be off, and
                // below 1.0 the columns a screen pixel skips.
                EXPECT_LE(std::abs(under() - first), 1 + 65536 / state.zoom) << "zoom " << state.zoom;
            }
            EXPECT_EQ(state.zoom, wheel_zoom(p.zoom, -2));
        }
    }
    EXPECT_TRUE(screen.guards_intact());
}

TEST_F(Pass, ShiftArrowsMoveTwentyFiveAltArrowsOne) {
    struct Case {
        std::initializer_list<std::uint8_t> held;
        int x, y;
    } cases[] = {
        {{scan_left}, 5, 0},
        {{scan_left, scan_left_shift}, 25, 0},
        {{scan_down, scan_right_shift}, 0, -25},
        {{scan_right, scan_up, scan_left_shift}, -25, 25},
        {{scan_left, scan_alt}, 1, 0},
        {{scan_left, scan_alt, scan_left_shift}, 1, 0}, // finely wins
    };
    for (const Case& c : cases) {
        at(10, 10, zoom_one);
        pass(c.held);
        EXPECT_EQ(image.anchor_x, 10 + c.x);
        EXPECT_EQ(image.anchor_y, 10 + c.y);
    }
}

// Undo and redo over whole passes, as the view's loop runs them.
class History : public Pass {
  protected:
    void step(std::initializer_list<std::uint8_t> held, PointerInput pointer = {}) {
        const FramingPoint before = framing_point(image, state);
        apply_pointer(image, state, pointer);
        pass(held);
        keep_history(image, state, before, pointer);
    }
    FramingPoint now() const { return framing_point(image, state); }
};

TEST_F(History, EachGestureIsOneStepBackAndForward) {
    at(50, 25, zoom_one);
    std::vector<FramingPoint> seen{now()};
    step({});
    for (int i = 0; i < 4; ++i) step({scan_left}); // held four passes: one step
    step({});
    seen.push_back(now());
    step({scan_f});
    step({scan_f}); // held, nothing more
    step({});
    seen.push_back(now());
    step({}, notches(2, 120, 80));
    seen.push_back(now());
    PointerInput drag;
    drag.held = true;
    drag.drag_x = 7;
    step({}, drag);
    drag.drag_x = 0;
    step({}, drag); // still held, not moving
    drag.drag_y = -5;
    step({}, drag); // let go in this pass
    step({});
    seen.push_back(now());
    step({scan_b});
    step({});
    seen.push_back(now());
    for (int i = 0; i < 3; ++i) step({scan_page_down});
    seen.push_back(now());
    step({scan_home}); // another key held: another step
    step({});
    seen.push_back(now());
    for (std::size_t i = 1; i < seen.size(); ++i)
        ASSERT_NE(seen[i], seen[i - 1]) << "step " << i << " changed nothing";

    // Back through each, then nothing further; the grey keys leave no step.
    step({scan_g});
    step({});
    for (std::size_t i = seen.size() - 1; i-- > 0;) {
        step({scan_ctrl, scan_z});
        EXPECT_EQ(now(), seen[i]) << i;
        step({scan_ctrl});
    }
    step({scan_backspace});
    EXPECT_EQ(now(), seen[0]);
    step({});
    // Forward through each again.
    for (std::size_t i = 1; i < seen.size(); ++i) {
        step({scan_ctrl, scan_right_shift, scan_z});
        EXPECT_EQ(now(), seen[i]) << i;
        step({});
    }
    step({scan_ctrl, scan_left_shift, scan_z});
    EXPECT_EQ(now(), seen.back());
    step({});
    // Back two by Backspace; a new change drops what was forward.
    step({scan_backspace});
    step({});
    step({scan_backspace});
    step({});
    EXPECT_EQ(now(), seen[seen.size() - 3]);
    step({scan_right});
    step({});
    const FramingPoint moved = now();
    step({scan_ctrl, scan_left_shift, scan_z});
    EXPECT_EQ(now(), moved);
    step({});
    step({scan_backspace});
    EXPECT_EQ(now(), seen[seen.size() - 3]);
    // Z alone is no undo.
    step({});
    step({scan_z});
    EXPECT_EQ(now(), seen[seen.size() - 3]);
}

TEST_F(History, AChangeStillGoingOnIsUndoneWhole) {
    at(50, 25, zoom_one);
    step({});
    for (int i = 0; i < 3; ++i) step({scan_page_up});
    // Backspace while nothing else is held any more: the whole zoom goes.
    step({scan_backspace});
    EXPECT_EQ(state.zoom, zoom_one);
    step({});
    // A drag without a button (a script's): its own step.
    step({}, {10, 0, 0});
    step({}, {10, 0, 0});
    step({scan_backspace});
    EXPECT_EQ(image.anchor_x, 40);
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

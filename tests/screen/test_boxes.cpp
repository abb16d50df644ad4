/*
 * Checks fill_box and draw_box by drawing on a screen of known background and comparing the result
 * pixel by pixel with a rectangle worked out by hand. Each table case gets a fresh guarded screen,
 * so ink from an earlier case cannot hide a missing pixel. The two routines treat coordinates
 * beyond the screen differently: filling clamps them, while outlining draws nothing at all.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/scoped_value.h"
#include "screen/boxes.h"
#include "screen_fixture.h"

namespace {

constexpr std::uint8_t background = 0x11;
constexpr std::uint8_t ink = 0xAB;

// Corners must be in order: with x1 > x2 or y1 > y2 nothing is contained, so the tables list
// expected rectangles already swapped.
struct Rect {
    int x1, y1, x2, y2; // inclusive
    bool contains(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// Every pixel set exactly where `expected` says, and nothing written beyond the buffer.
template <typename Pred>
void expect_pixels(const test::GuardedScreen& screen, Pred expected, const std::string& what) {
    // Counts every mismatch, but only the first five are reported one by one; the total comes from
    // the final check.
    int wrong = 0;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x)
            if ((screen.at(x, y) == ink) != expected(x, y) && wrong++ < 5)
                ADD_FAILURE() << what << ": pixel (" << x << "," << y << ") is " << int(screen.at(x, y));
    EXPECT_EQ(wrong, 0) << what;
    EXPECT_TRUE(screen.guards_intact()) << what;
}

int count_ink(const test::GuardedScreen& screen) {
    int n = 0;
    for (auto p : screen.pixels()) n += p == ink;
    return n;
}

// Coordinates are unsigned 16-bit: -1 arrives as 65,535.
constexpr std::uint16_t minus(int n) { return static_cast<std::uint16_t>(65536 - n); }

} // namespace

// Clamping comes before ordering, each coordinate on its own: (400,300)-(500,250) becomes 319,199
// for both corners, so one pixel is filled rather than none.
TEST(FillBox, ClampsEachCornerThenSwaps) {
    struct Case {
        std::uint16_t x1, y1, x2, y2;
        Rect filled;
    } cases[] = {
        {0, 0, 319, 199, {0, 0, 319, 199}},
        {300, 10, 400, 20, {300, 10, 319, 20}},
        // -1 is beyond the right edge, so the corners swap: 10..319, not 0..10.
        {minus(1), 0, 10, 5, {10, 0, 319, 5}},
        {400, 300, 500, 250, {319, 199, 319, 199}},
        {20, 5, 10, 1, {10, 1, 20, 5}},
        {10, 1, 20, 5, {10, 1, 20, 5}},
        {7, 7, 7, 7, {7, 7, 7, 7}},
        {minus(5), minus(5), minus(1), minus(1), {319, 199, 319, 199}},
        {0, 199, 319, 0, {0, 0, 319, 199}},
    };
    for (const auto& c : cases) {
        test::GuardedScreen screen(background);
        fill_box(c.x1, c.y1, c.x2, c.y2, 0x100 | ink); // only the low byte is the colour
        const std::string what = "fill_box(" + std::to_string(c.x1) + "," + std::to_string(c.y1) + "," +
                                 std::to_string(c.x2) + "," + std::to_string(c.y2) + ")";
        expect_pixels(
            screen, [&](int x, int y) { return c.filled.contains(x, y); }, what);
    }
}

// 0x200 has a low byte of 0, which must be painted like any other colour. Column 6 lies just past
// the inclusive right edge.
TEST(FillBox, ColourZeroIsWritten) {
    test::GuardedScreen screen(background);
    fill_box(3, 4, 5, 6, 0x200);
    EXPECT_EQ(screen.at(3, 4), 0);
    EXPECT_EQ(screen.at(5, 6), 0);
    EXPECT_EQ(screen.at(6, 6), background);
}

TEST(DrawBox, OutlinesOfEveryShape) {
    auto outline = [](Rect r) {
        // Captures the rectangle by value because the predicate outlives the call that makes it.
        return [r](int x, int y) {
            return r.contains(x, y) && (x == r.x1 || x == r.x2 || y == r.y1 || y == r.y2);
        };
    };
    struct Case {
        std::uint16_t x1, y1, x2, y2;
        Rect box;
        // Worked out apart from the predicate, counting corners once: 96..225 is 130 columns and
        // 68..133 is 66 rows, so two full rows plus two sides of 64 give 388.
        int pixels;
    } cases[] = {
        {96, 68, 225, 133, {96, 68, 225, 133}, 2 * 130 + 2 * 64}, // the inner window frame
        {225, 133, 96, 68, {96, 68, 225, 133}, 388},              // corners the other way
        {96, 133, 225, 68, {96, 68, 225, 133}, 388},
        {5, 7, 20, 7, {5, 7, 20, 7}, 16}, // one row
        {5, 7, 20, 8, {5, 7, 20, 8}, 32}, // two rows, no sides
        {9, 3, 9, 12, {9, 3, 9, 12}, 10}, // one column
        {9, 12, 9, 3, {9, 3, 9, 12}, 10},
        {4, 4, 4, 4, {4, 4, 4, 4}, 1},
        {0, 0, 319, 199, {0, 0, 319, 199}, 2 * 320 + 2 * 198}, // the screen's edge
    };
    for (const auto& c : cases) {
        test::GuardedScreen screen(background);
        draw_box(c.x1, c.y1, c.x2, c.y2, ink);
        const std::string what = "draw_box(" + std::to_string(c.x1) + "," + std::to_string(c.y1) + "," +
                                 std::to_string(c.x2) + "," + std::to_string(c.y2) + ")";
        expect_pixels(screen, outline(c.box), what);
        EXPECT_EQ(count_ink(screen), c.pixels) << what;
    }
}

TEST(DrawBox, AnyCornerOffScreenDrawsNothing) {
    // 320 and 200 are the first values past the edge, tried in either corner.
    const std::uint16_t cases[][4] = {
        {0, 0, 320, 10}, {5, minus(1), 10, 10}, {320, 0, 0, 10},      {0, 200, 10, 10},
        {0, 0, 10, 200}, {minus(1), 0, 10, 10}, {65535, 65535, 0, 0},
    };
    for (const auto& c : cases) {
        test::GuardedScreen screen(background);
        draw_box(c[0], c[1], c[2], c[3], ink);
        EXPECT_EQ(count_ink(screen), 0) << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
        EXPECT_TRUE(screen.guards_intact());
    }
}

TEST(Boxes, NoDrawingTargetIsHarmless) {
    // Clears the target for this scope only; the test passes if both calls return.
    const ScopedValue<std::uint8_t*> no_target(draw_target, nullptr);
    fill_box(0, 0, 319, 199, ink);
    draw_box(0, 0, 319, 199, ink);
}

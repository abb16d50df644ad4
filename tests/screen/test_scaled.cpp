#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/scoped_value.h"
#include "screen/scaled.h"
#include "screen_fixture.h"

namespace {

struct Placement {
    int width, height;
    int anchor_x, anchor_y;
    int screen_x = 161, screen_y = 101;
    Fixed16 zoom_x, zoom_y;
};

std::string describe(const Placement& p) {
    std::ostringstream s;
    s << p.width << "x" << p.height << " anchor (" << p.anchor_x << "," << p.anchor_y << ") at ("
      << p.screen_x << "," << p.screen_y << ") zoom " << std::hex << p.zoom_x << "/" << p.zoom_y;
    return s.str();
}

// Gives `image` a block of exactly width * height bytes (so that ASan sees a
// read past it), filled by `value(column, line)`.
void set_picture(Image& image, int width, int height, const std::function<std::uint8_t(int, int)>& value) {
    release_image_pixels(image);
    const std::size_t size = static_cast<std::size_t>(width) * height;
    image.pixels = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
    image.size = static_cast<std::uint16_t>(size);
    image.width = static_cast<std::uint16_t>(width);
    image.height = static_cast<std::uint16_t>(height);
    for (int line = 0; line < height; ++line)
        for (int column = 0; column < width; ++column)
            image.pixels[line * width + column] = value(column, line);
}

void draw(const Image& image, const Placement& p) {
    draw_image_scaled(image, static_cast<std::int16_t>(p.screen_x), static_cast<std::int16_t>(p.screen_y),
                      p.zoom_x, p.zoom_y);
}

// Which picture pixel each screen pixel shows (-1: left unwritten), found by
// drawing pictures whose bytes spell out their own column and line.
struct Shown {
    std::vector<int> column, line;
    bool written(int x, int y) const { return column[y * screen_width + x] >= 0; }
    int column_at(int x, int y) const { return column[y * screen_width + x]; }
    int line_at(int x, int y) const { return line[y * screen_width + x]; }
};

Shown sample(const Placement& p) {
    Image image;
    image.anchor_x = static_cast<std::int16_t>(p.anchor_x);
    image.anchor_y = static_cast<std::int16_t>(p.anchor_y);
    auto layer = [&](const std::function<std::uint8_t(int, int)>& value, std::uint8_t bg) {
        test::GuardedScreen screen(bg);
        set_picture(image, p.width, p.height, value);
        draw(image, p);
        EXPECT_TRUE(screen.guards_intact()) << describe(p);
        return screen.pixels();
    };
    const auto mask = layer([](int, int) { return 1; }, 0);
    const auto col_lo = layer([](int c, int) { return c & 0xFF; }, 0);
    const auto col_hi = layer([](int c, int) { return c >> 8; }, 0);
    const auto line_lo = layer([](int, int l) { return l & 0xFF; }, 0);
    const auto line_hi = layer([](int, int l) { return l >> 8; }, 0);
    Shown shown{std::vector<int>(screen_bytes, -1), std::vector<int>(screen_bytes, -1)};
    for (int i = 0; i < screen_bytes; ++i)
        if (mask[i]) {
            shown.column[i] = col_lo[i] | col_hi[i] << 8;
            shown.line[i] = line_lo[i] | line_hi[i] << 8;
        }
    return shown;
}

// The rectangle and reciprocals a placement should give, stated by the caller.
struct Expected {
    std::int64_t left, top, right, bottom; // right, bottom exclusive, before clipping
    std::int64_t rx, ry;
};

// Every screen pixel against the closed form: column (X - left) * rx / 65536,
// line (Y - top) * ry / 65536, inside the clipped rectangle and the picture.
void expect_closed_form(const Placement& p, const Expected& e, const Shown& shown) {
    int wrong = 0;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            const bool inside = x >= e.left && x < e.right && y >= e.top && y < e.bottom;
            const std::int64_t column = inside ? ((x - e.left) * e.rx) >> 16 : -1;
            const std::int64_t line = inside ? ((y - e.top) * e.ry) >> 16 : -1;
            const bool shows = inside && column < p.width && line < p.height;
            bool ok = shown.written(x, y) == shows;
            if (ok && shows) ok = shown.column_at(x, y) == column && shown.line_at(x, y) == line;
            if (!ok && wrong++ < 5)
                ADD_FAILURE() << describe(p) << ": pixel (" << x << "," << y << ") shows ("
                              << shown.column_at(x, y) << "," << shown.line_at(x, y) << "), expected "
                              << (shows ? "" : "nothing ") << "(" << column << "," << line << ")";
        }
    EXPECT_EQ(wrong, 0) << describe(p);
}

// The routine's arithmetic done plainly, 32-bit as stated: only for inputs
// where those products and the 16-bit rectangle are exact.
void reference_draw(const Image& image, int screen_x, int screen_y, Fixed16 zoom_x, Fixed16 zoom_y,
                    std::uint8_t* screen) {
    if (image.width == 0) return;
    auto recip = [](Fixed16 z) { return static_cast<std::int32_t>((2097152 / (z >> 5)) << 6); };
    const std::int32_t rx = recip(zoom_x);
    const std::int32_t ry = zoom_y == zoom_x ? rx : recip(zoom_y);
    auto whole = [](std::int32_t zoom, std::int32_t n) {
        const std::uint32_t product = static_cast<std::uint32_t>(zoom) * static_cast<std::uint32_t>(n);
        return static_cast<std::int16_t>(product >> 16);
    };
    std::int16_t left = static_cast<std::int16_t>(screen_x - whole(zoom_x, image.anchor_x));
    std::int16_t top = static_cast<std::int16_t>(screen_y - whole(zoom_y, image.anchor_y));
    std::int16_t right = static_cast<std::int16_t>(left + whole(zoom_x, image.width));
    std::int16_t bottom = static_cast<std::int16_t>(top + whole(zoom_y, image.height));
    const std::int16_t x0 = left < 0 ? 0 : left;
    if (right > 320) right = 320;
    const std::int16_t y0 = top < 0 ? 0 : top;
    if (bottom > 200) bottom = 200;
    const std::uint32_t u0 = static_cast<std::uint32_t>(rx) * static_cast<std::uint32_t>(x0 - left);
    std::uint32_t v = static_cast<std::uint32_t>(ry) * static_cast<std::uint32_t>(y0 - top);
    for (int y = y0; y < bottom; ++y) {
        const std::uint32_t line = v >> 16;
        ASSERT_LT(line, image.height);
        const std::uint8_t* source = image.pixels + line * image.width;
        std::uint32_t u = u0;
        for (int x = x0; x < right; ++x) {
            ASSERT_LT(u >> 16, image.width);
            screen[y * 320 + x] = source[u >> 16];
            u += static_cast<std::uint32_t>(rx);
        }
        v += static_cast<std::uint32_t>(ry);
    }
}

} // namespace

// A 320x200 picture anchored at its centre on (161,101), and the edge cases
// of placing smaller pictures and anchors outside them.
TEST(DrawImageScaled, MatchesTheClosedForm) {
    struct Spot {
        int x, column; // screen column and the picture column it shows
    };
    struct Case {
        Placement p;
        Expected e;
        std::vector<Spot> columns, lines; // spot checks (lines: screen row, picture line)
    } cases[] = {
        {{320, 200, 160, 100, 161, 101, 0x10000, 0x10000},
         {1, 1, 321, 201, 65536, 65536},
         {{0, -1}, {1, 0}, {161, 160}, {319, 318}},
         {{0, -1}, {1, 0}, {101, 100}, {199, 198}}},
        {{320, 200, 160, 100, 161, 101, 0x20000, 0x20000},
         {-159, -99, 481, 301, 32768, 32768},
         {{0, 79}, {161, 160}, {162, 160}, {319, 239}},
         {{0, 49}, {101, 100}, {102, 100}, {199, 149}}},
        {{320, 200, 160, 100, 161, 101, 0x8000, 0x8000},
         {81, 51, 241, 151, 131072, 131072},
         {{80, -1}, {81, 0}, {82, 2}, {240, 318}, {241, -1}},
         {{51, 0}, {150, 198}, {151, -1}}},
        {{320, 200, 160, 100, 161, 101, 0x1000, 0x1000},
         {151, 95, 171, 107, 1048576, 1048576},
         {{151, 0}, {152, 16}, {170, 304}, {171, -1}},
         {{95, 0}, {106, 176}, {107, -1}}},
        {{320, 200, 160, 100, 161, 101, 0x40000, 0x40000},
         {-479, -299, 801, 501, 16384, 16384},
         {{0, 119}, {160, 159}, {161, 160}, {164, 160}, {165, 161}, {319, 199}},
         {{100, 99}, {101, 100}, {104, 100}, {105, 101}}},
        {{320, 200, 160, 100, 161, 101, 0x10700, 0x10700},
         {-3, -1, 325, 204, 63744, 63744},
         {{0, 2}, {161, 159}, {162, 160}, {319, 313}},
         {}},
        // A picture smaller than the screen fills exactly its own area.
        {{100, 50, 50, 25, 161, 101, 0x10000, 0x10000},
         {111, 76, 211, 126, 65536, 65536},
         {{110, -1}, {111, 0}, {210, 99}, {211, -1}},
         {{75, -1}, {76, 0}, {125, 49}, {126, -1}}},
        {{320, 200, 0, 0, 161, 101, 0x10000, 0x10000},
         {161, 101, 481, 301, 65536, 65536},
         {{160, -1}, {161, 0}, {319, 158}},
         {{101, 0}, {199, 98}}},
        // Anchors outside the picture.
        {{320, 200, -100, 100, 161, 101, 0x10000, 0x10000},
         {261, 1, 581, 201, 65536, 65536},
         {{260, -1}, {261, 0}, {319, 58}},
         {}},
        {{320, 200, 400, 100, 161, 101, 0x10000, 0x10000},
         {-239, 1, 81, 201, 65536, 65536},
         {{0, 239}, {80, 319}, {81, -1}},
         {}},
        {{320, 200, -200, 100, 161, 101, 0x10000, 0x10000},
         {361, 1, 681, 201, 65536, 65536},
         {{319, -1}},
         {}},
        // -1 x 0.5 = -0x8000, whose whole part rounds down to -1.
        {{320, 200, -1, 100, 161, 101, 0x8000, 0x8000},
         {162, 51, 322, 151, 131072, 131072},
         {{161, -1}, {162, 0}, {163, 2}},
         {}},
        {{320, 200, 160, -1, 161, 101, 0x8000, 0x8000},
         {81, 102, 241, 202, 131072, 131072},
         {},
         {{101, -1}, {102, 0}}},
        // Different zooms for the two directions.
        {{320, 200, 160, 100, 161, 101, 0x20000, 0x10000},
         {-159, 1, 481, 201, 32768, 65536},
         {{160, 159}, {161, 160}, {162, 160}, {163, 161}},
         {{100, 99}, {101, 100}, {102, 101}}},
        {{320, 200, 160, 100, 161, 101, 0x1000, 0x40000},
         {151, -299, 171, 501, 1048576, 16384},
         {{151, 0}, {170, 304}},
         {{101, 100}, {104, 100}, {105, 101}}},
        // About 1/16.6, the smallest zoom the framing view reaches.
        {{320, 200, 160, 100, 161, 101, 0xF70, 0xF70}, {152, 95, 171, 107, 1091200, 1091200}, {}, {}},
    };
    for (const auto& c : cases) {
        const Shown shown = sample(c.p);
        expect_closed_form(c.p, c.e, shown);
        // Spot checks on row 103 and column 161, which every case covers.
        for (const auto& s : c.columns)
            EXPECT_EQ(shown.column_at(s.x, 103), s.column) << describe(c.p) << " at column " << s.x;
        for (const auto& s : c.lines)
            EXPECT_EQ(shown.line_at(c.p.screen_x, s.x), s.column) << describe(c.p) << " at row " << s.x;
    }
}

TEST(DrawImageScaled, EmptyPicturesDrawNothing) {
    test::GuardedScreen screen(0x5A);
    Image fresh; // width 0, no pixels
    draw_image_scaled(fresh, 161, 101, 0x10000, 0x10000);

    Image flat;
    set_picture(flat, 320, 0, [](int, int) { return 1; });
    draw_image_scaled(flat, 161, 101, 0x10000, 0x10000);
    Image thin;
    set_picture(thin, 0, 200, [](int, int) { return 1; });
    draw_image_scaled(thin, 161, 101, 0x40000, 0x40000);

    EXPECT_EQ(screen.pixels(), std::vector<std::uint8_t>(screen_bytes, 0x5A));
    EXPECT_TRUE(screen.guards_intact());
}

TEST(DrawImageScaled, NoDrawingTargetIsHarmless) {
    Image image;
    set_picture(image, 10, 10, [](int, int) { return 1; });
    const ScopedValue<std::uint8_t*> no_target(draw_target, nullptr);
    draw_image_scaled(image, 161, 101, 0x10000, 0x10000);
}

// The run-based drawing against the plain per-pixel loop, on random pictures
// and placements wherever that loop's 32-bit arithmetic is exact.
TEST(DrawImageScaled, SameAsThePlainLoop) {
    std::mt19937 rng(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Fixed16 zooms[] = {0x1000, 0x8000, 0x10000, 0x10700, 0x20000, 0x40000, 0xF70, 0x41BDF};
    int compared = 0;
    for (int attempt = 0; compared < 3000; ++attempt) {
        ASSERT_LT(attempt, 100000);
        // Up to 2,114 pixels wide or tall every column and line index stays inside.
        const int width = pick(0, 3) == 0 ? pick(1, 2114) : pick(1, 400);
        const int height = std::min(pick(1, 2114), 65535 / width);
        Placement p{width,
                    height,
                    pick(-3 * width, 3 * width),
                    pick(-3 * height, 3 * height),
                    pick(-400, 720),
                    pick(-300, 500),
                    0,
                    0};
        auto zoom = [&] { return pick(0, 2) == 0 ? zooms[pick(0, 7)] : pick(32, 0x41BDF); };
        p.zoom_x = zoom();
        p.zoom_y = pick(0, 1) ? p.zoom_x : zoom();

        const std::int64_t products[] = {std::int64_t(p.zoom_x) * p.anchor_x,
                                         std::int64_t(p.zoom_y) * p.anchor_y, std::int64_t(p.zoom_x) * width,
                                         std::int64_t(p.zoom_y) * height};
        bool exact = true;
        for (auto v : products) exact = exact && v >= INT32_MIN && v <= INT32_MAX;
        const std::int64_t left = p.screen_x - (products[0] >> 16);
        const std::int64_t top = p.screen_y - (products[1] >> 16);
        for (auto v : {left, top, left + (products[2] >> 16), top + (products[3] >> 16)})
            exact = exact && v >= INT16_MIN && v <= INT16_MAX;
        if (!exact) continue;
        ++compared;

        Image image;
        set_picture(image, width, height, [&](int, int) { return static_cast<std::uint8_t>(rng()); });
        image.anchor_x = static_cast<std::int16_t>(p.anchor_x);
        image.anchor_y = static_cast<std::int16_t>(p.anchor_y);
        std::vector<std::uint8_t> expected(screen_bytes);
        for (auto& b : expected) b = static_cast<std::uint8_t>(rng());
        test::GuardedScreen screen;
        std::memcpy(screen.data(), expected.data(), screen_bytes);
        reference_draw(image, p.screen_x, p.screen_y, p.zoom_x, p.zoom_y, expected.data());
        draw(image, p);
        ASSERT_TRUE(screen.pixels() == expected) << describe(p);
        ASSERT_TRUE(screen.guards_intact()) << describe(p);
    }
}

// Beyond 2,114 pixels the slightly large reciprocal of a zoom with low bits
// set runs past the picture: those screen pixels stay as they were.
TEST(DrawImageScaled, ColumnsAndLinesPastThePictureStayUnwritten) {
    // 0x1001F >> 5 = 0x800, so the reciprocal is 1.0 exactly while the zoom
    // is a little above 1: 3,000 picture pixels cover 3,001 screen pixels.
    {
        const Placement p{3000, 21, 3000, 10, 161, 101, 0x1001F, 0x1001F};
        const Shown shown = sample(p);
        expect_closed_form(p, {161 - 3001, 101 - 10, 161, 101 - 10 + 21, 65536, 65536}, shown);
        EXPECT_EQ(shown.column_at(159, 100), 2999);
        EXPECT_FALSE(shown.written(160, 100));
    }
    {
        const Placement p{21, 3000, 10, 3000, 161, 101, 0x1001F, 0x1001F};
        const Shown shown = sample(p);
        expect_closed_form(p, {161 - 10, 101 - 3001, 161 - 10 + 21, 101, 65536, 65536}, shown);
        EXPECT_EQ(shown.line_at(160, 99), 2999);
        EXPECT_FALSE(shown.written(160, 100));
    }
}

// Inputs far outside what the framing view produces: huge pictures at the
// highest zooms, anchors and screen points at the ends of their range, zooms
// too small to have a reciprocal. Nothing is read outside the picture (ASan)
// or written outside the buffer (guards), and what is drawn keeps to the
// closed form worked out without overflow.
TEST(DrawImageScaled, ExtremeInputsStayInBounds) {
    const Placement cases[] = {
        {65535, 1, 32767, 0, 161, 101, 0x41BDF, 0x41BDF},
        {65535, 1, 65535 / 2, 0, 161, 101, 0x41BDF, 0x41BDF},
        {1, 65535, 0, 32767, 161, 101, 0x41BDF, 0x41BDF},
        {1, 65535, 0, -32768, 161, 101, 0x41BDF, 0x41BDF},
        {3000, 21, 1500, 10, 161, 101, 0x41BDF, 0x41BDF},
        {3000, 21, 2999, 20, 161, 101, 0x41BDF, 0x41BDF},
        {3000, 21, 3000, 21, 161, 101, 0x7FFFFFFF, 0x7FFFFFFF},
        {65535, 1, 32767, 0, 161, 101, 32, 32},
        {65535, 1, -32768, 0, 161, 101, 33, 63},
        {255, 257, 32767, -32768, 32767, -32768, 0x41BDF, 0x41BDF},
        {255, 257, -32768, 32767, -32768, 32767, 0x41BDF, 0x7FFFFFFF},
        {320, 200, 160, 100, 32767, 32767, 0x10000, 0x10000},
        {320, 200, 160, 100, -32768, -32768, 0x10000, 0x10000},
        {320, 200, 160, 100, 161, 101, 0x7FFFFFFF, 0x7FFFFFFF},
        {320, 200, 160, 100, 161, 101, 0x7FFFFFFF, 32},
    };
    for (const auto& p : cases) {
        const Shown shown = sample(p);
        auto recip = [](std::int64_t z) { return (2097152 / (z >> 5)) << 6; };
        const std::int64_t left = p.screen_x - ((std::int64_t(p.zoom_x) * p.anchor_x) >> 16);
        const std::int64_t top = p.screen_y - ((std::int64_t(p.zoom_y) * p.anchor_y) >> 16);
        expect_closed_form(p,
                           {left, top, left + ((std::int64_t(p.zoom_x) * p.width) >> 16),
                            top + ((std::int64_t(p.zoom_y) * p.height) >> 16), recip(p.zoom_x),
                            recip(p.zoom_y)},
                           shown);
    }

    // Zooms with no reciprocal draw nothing.
    for (Fixed16 zoom : {31, 1, 0, -1, -0x10000, INT32_MIN}) {
        const Shown shown = sample({320, 200, 160, 100, 161, 101, zoom, zoom});
        const Shown one_axis = sample({320, 200, 160, 100, 161, 101, 0x10000, zoom});
        int written = 0;
        for (int i = 0; i < screen_bytes; ++i) written += (shown.column[i] >= 0) + (one_axis.column[i] >= 0);
        EXPECT_EQ(written, 0) << "zoom " << zoom;
    }
}

namespace {

// Drawing within a clip gives each pixel inside it what the full drawing
// gives it, and leaves every pixel outside it alone, whatever the phase of
// the stepping at the clip's edge.
TEST(DrawImageScaled, WithinAClipInsideIsTheSameAndOutsideUntouched) {
    std::mt19937 rng(7);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const ScreenRect clips[] = {{97, 69, 224, 132},
                                {0, 0, 319, 199},
                                {-50, -50, 10, 400},
                                {300, 150, 500, 199},
                                {100, 100, 100, 100}};
    for (int i = 0; i < 400; ++i) {
        const int width = pick(1, 400), height = std::min(pick(1, 300), 65535 / width);
        Image image;
        // Picture bytes never equal the two backgrounds, so unwritten pixels show.
        set_picture(image, width, height,
                    [&](int, int) { return static_cast<std::uint8_t>(40 + rng() % 200); });
        image.anchor_x = static_cast<std::int16_t>(pick(-width, 2 * width));
        image.anchor_y = static_cast<std::int16_t>(pick(-height, 2 * height));
        const Fixed16 zoom = pick(0, 1) ? pick(0x1000, 0x41BDF) : 0x10700;
        const ScreenRect clip = clips[i % 5];
        test::GuardedScreen whole(0x11), within(0x22);
        draw_target = whole.data();
        draw_image_scaled(image, 161, 101, zoom, zoom);
        draw_target = within.data();
        draw_image_scaled_within(image, 161, 101, zoom, zoom, clip);
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x) {
                const bool inside = x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
                const std::uint8_t drawn = whole.at(x, y) == 0x11 ? 0x22 : whole.at(x, y);
                ASSERT_EQ(within.at(x, y), inside ? drawn : 0x22) << x << "," << y << " case " << i;
            }
        ASSERT_TRUE(within.guards_intact());
    }
}

} // namespace

// Framing the subject on composites: a detailed, colourful patch on a plain
// background, placed high, low, left and right in portrait and landscape
// pictures; the window found must hold it at fill and closer, and stay in
// the picture. Pictures without a subject get the centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "capture/framing_numbers.h"
#include "capture/subject.h"

namespace {

// In picture pixels. The right and bottom edges are exclusive: left 220 with width 200 covers
// columns 220 to 419.
struct Rect {
    int left, top, width, height;
};

// An sRGB picture packed three bytes to a pixel with no row padding. The view borrows the vector,
// so the Composite has to outlive it; its null indices and palette mark the picture as RGB.
struct Composite {
    std::uint32_t width, height;
    std::vector<std::uint8_t> rgb;
    PictureView view() const { return {width, height, nullptr, nullptr, rgb.data()}; }
};

// A soft background, lighter towards the bottom, with a patch of small
// blocks in random saturated colours.
Composite composite(std::uint32_t w, std::uint32_t h, Rect subject, std::uint32_t seed = 1) {
    Composite c{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3)};
    std::vector<std::uint8_t> blocks(4096 * 3);
    // The seed carries on from one byte to the next, so one seed always gives the same picture.
    // The top byte is taken because the low bits of such a generator repeat after a short period.
    for (std::uint8_t& b : blocks) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &c.rgb[(std::size_t{y} * w + x) * 3];
            // Signed, because left of or above the patch an unsigned difference would wrap to a
            // huge number instead of going negative.
            const int sx = static_cast<int>(x) - subject.left, sy = static_cast<int>(y) - subject.top;
            if (sx >= 0 && sy >= 0 && sx < subject.width && sy < subject.height) {
                // Blocks are 6 pixels square, 64 table entries to a block row: sx 13, sy 7 gives 1
                // * 64 + 2 = 66. The largest patch, 900x700, runs past the table's end, and the
                // remainder wraps it to the start.
                const std::size_t block = ((sy / 6) * 64 + sx / 6) % 4096;
                std::copy_n(&blocks[block * 3], 3, p);
            } else {
                // Red climbs from 150 in the top row to 189 in the bottom one, since 40 * (h - 1)
                // / h rounds down to 39. Blue ends at 209, so no channel overflows its byte.
                p[0] = static_cast<std::uint8_t>(150 + 40 * y / h);
                p[1] = static_cast<std::uint8_t>(160 + 40 * y / h);
                p[2] = static_cast<std::uint8_t>(170 + 40 * y / h);
            }
        }
    return c;
}

// The share of `subject` inside the window that `framing` shows.
double share_inside(const SubjectFraming& f, Fixed16 zoom, Rect subject) {
    // Half the 128x64 window, measured in picture pixels: 64 by 32 at zoom 0x10000, 128 by 64 at
    // 0x8000. The zoom must not be zero.
    const double half_w = 64.0 * 65536 / zoom, half_h = 32.0 * 65536 / zoom;
    const double l = std::max<double>(subject.left, f.anchor_x - half_w);
    const double r = std::min<double>(subject.left + subject.width, f.anchor_x + half_w);
    const double t = std::max<double>(subject.top, f.anchor_y - half_h);
    const double b = std::min<double>(subject.top + subject.height, f.anchor_y + half_h);
    // Without this, a window missing the subject on both axes would multiply two negative spans
    // into a positive share.
    if (r <= l || b <= t) return 0;
    return (r - l) * (b - t) / (double{1} * subject.width * subject.height);
}

// Each axis is judged by itself. Where the window is at least as long as the picture, it can't lie
// inside, so the anchor must be the exact middle; otherwise both window edges must stay within the
// picture.
bool window_inside(const SubjectFraming& f, Fixed16 zoom, std::uint32_t w, std::uint32_t h) {
    const double half_w = 64.0 * 65536 / zoom, half_h = 32.0 * 65536 / zoom;
    const bool x_ok = 2 * half_w >= w ? f.anchor_x == static_cast<std::int32_t>(w / 2)
                                      : f.anchor_x - half_w >= 0 && f.anchor_x + half_w <= w;
    const bool y_ok = 2 * half_h >= h ? f.anchor_y == static_cast<std::int32_t>(h / 2)
                                      : f.anchor_y - half_h >= 0 && f.anchor_y + half_h <= h;
    return x_ok && y_ok;
}

struct Case {
    const char* name;
    std::uint32_t width, height;
    Rect subject;
    // Counted in halves so that 3 can mean one and a half times fill. A 2 gives fill itself again.
    int closer; // zoom = fill * closer / 2
};

// Later tests pick entries 1 and 4 by position, so new cases belong at the end.
const Case cases[] = {
    {"portrait high", 600, 800, {220, 60, 200, 150}, 2},
    {"portrait low", 600, 800, {180, 600, 220, 160}, 2},
    {"portrait left", 600, 800, {20, 330, 150, 120}, 4},
    {"portrait right", 600, 800, {430, 200, 150, 120}, 4},
    {"landscape high", 800, 600, {300, 40, 180, 120}, 2},
    {"landscape low", 800, 600, {250, 450, 200, 130}, 2},
    {"landscape left", 800, 600, {30, 250, 160, 110}, 3},
    {"landscape right", 800, 600, {600, 120, 170, 110}, 3},
    {"phone portrait high", 3024, 4032, {900, 300, 900, 700}, 2},
};

TEST(Subject, TheWindowHoldsTheSubjectAtFillAndCloser) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Composite picture = composite(c.width, c.height, c.subject);
        // One map serves both zooms: only the framing step depends on the zoom.
        const SubjectMap map = map_subject(picture.view(), c.width, c.height);
        const Fixed16 fill = fill_zoom(c.width, c.height);
        for (const Fixed16 zoom : {fill, static_cast<Fixed16>(std::int64_t{fill} * c.closer / 2)}) {
            SCOPED_TRACE(zoom);
            const SubjectFraming f = frame_subject(map, zoom);
            // Up to a twentieth of the subject's area may be cut off by the window's edge.
            EXPECT_GE(share_inside(f, zoom, c.subject), 0.95) << f.anchor_x << "," << f.anchor_y;
            EXPECT_TRUE(window_inside(f, zoom, c.width, c.height)) << f.anchor_x << "," << f.anchor_y;
        }
    }
}

TEST(Subject, SkinOrAStrongColourOutweighsAGreyOfTheSameOutline) {
    // Two flat patches of one size and brightness, one grey, high, and one
    // face-coloured or pink, low: only the colour tells them apart.
    struct Flat {
        const char* name;
        std::uint8_t r, g, b;
    };
    // Equal in size and equally far from the middle column. The grey is nearer the middle row, 220
    // rows off against 260, so a pull towards the centre would not help the subject win.
    const Rect grey{120, 80, 240, 200}, subject{240, 560, 240, 200};
    // Does no clipping: the rectangle must lie wholly inside the picture.
    auto paint = [](Composite& c, Rect at, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        for (int y = at.top; y < at.top + at.height; ++y)
            for (int x = at.left; x < at.left + at.width; ++x) {
                std::uint8_t* p = &c.rgb[(std::size_t{c.width} * y + x) * 3];
                p[0] = r, p[1] = g, p[2] = b;
            }
    };
    for (const Flat& f : {Flat{"skin", 224, 172, 140}, Flat{"pink", 255, 152, 150}}) {
        SCOPED_TRACE(f.name);
        // An empty rectangle matches no pixel, which leaves the background alone.
        Composite picture = composite(600, 800, {0, 0, 0, 0});
        // Weighted brightness in 256ths, rounded, as 77 + 150 + 29 = 256. The skin colour gives
        // 47236 >> 8 = 184, the pink 183.
        const auto y = static_cast<std::uint8_t>((77 * f.r + 150 * f.g + 29 * f.b + 128) >> 8);
        paint(picture, grey, y, y, y);
        paint(picture, subject, f.r, f.g, f.b);
        const Fixed16 fill = fill_zoom(600, 800);
        const SubjectFraming found = frame_subject(picture.view(), 600, 800, fill);
        EXPECT_GE(share_inside(found, fill, subject), 0.95) << found.anchor_x << "," << found.anchor_y;
    }
}

TEST(Subject, AReducedCopyGivesNearlyTheSameAnchor) {
    // The batch reads a JPEG decoded smaller than the window's photo: the
    // anchor is in the file's pixels either way, within a cell of the grid.
    const Case& c = cases[1];
    const Composite full = composite(c.width, c.height, c.subject);
    Composite half{c.width / 2, c.height / 2,
                   std::vector<std::uint8_t>(std::size_t{c.width / 2} * (c.height / 2) * 3)};
    for (std::uint32_t y = 0; y < half.height; ++y)
        for (std::uint32_t x = 0; x < half.width; ++x)
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                // Averages a 2x2 block: d / 2 picks the row and d % 2 the column. Both sides of
                // the full picture are even, so no row or column is left over.
                for (int d = 0; d < 4; ++d)
                    sum += full.rgb[((std::size_t{2 * y + d / 2}) * c.width + 2 * x + d % 2) * 3 + k];
                half.rgb[(std::size_t{y} * half.width + x) * 3 + k] =
                    static_cast<std::uint8_t>((sum + 2) / 4);
            }
    const Fixed16 zoom = fill_zoom(c.width, c.height) * 2;
    const SubjectFraming a = frame_subject(full.view(), c.width, c.height, zoom);
    // The size passed is still the full picture's, which puts this anchor in the same pixels as
    // the first one.
    const SubjectFraming b = frame_subject(half.view(), c.width, c.height, zoom);
    // The height is the longer side here; the added one covers what the integer division drops.
    const int cell = static_cast<int>(c.height / subject_grid_side) + 1;
    EXPECT_NEAR(a.anchor_x, b.anchor_x, cell);
    EXPECT_NEAR(a.anchor_y, b.anchor_y, cell);
}

TEST(Subject, NoClearSubjectGivesTheCentre) {
    const std::uint32_t w = 640, h = 480;
    Composite uniform{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3, 90)};
    Composite noise{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3)};
    std::uint32_t seed = 7;
    for (std::uint8_t& b : noise.rgb)
        b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    // Even stripes of a palette picture, as a PCX file holds them.
    std::vector<std::uint8_t> stripes(std::size_t{320} * 200);
    // Columns 0 to 3 hold index 0, columns 4 to 7 index 1, and so on across each row.
    for (std::size_t i = 0; i < stripes.size(); ++i)
        stripes[i] = static_cast<std::uint8_t>((i % 320) / 4 % 2);
    Palette palette{};
    // Entry 1 becomes white, 63 being the top of a palette channel; entry 0 stays black.
    palette[3] = palette[4] = palette[5] = 63;
    const PictureView striped{320, 200, stripes.data(), &palette, nullptr};
    struct NoSubject {
        const char* name;
        PictureView view;
    };
    for (const NoSubject& p : {NoSubject{"uniform", uniform.view()}, NoSubject{"noise", noise.view()},
                               NoSubject{"stripes", striped}}) {
        SCOPED_TRACE(p.name);
        const SubjectMap map = map_subject(p.view, p.view.width, p.view.height);
        const Fixed16 fill = fill_zoom(p.view.width, p.view.height);
        for (const Fixed16 zoom : {fill, fill * 2, zoom_one}) {
            const SubjectFraming f = frame_subject(map, zoom);
            // Checked besides the anchor, because a subject in the middle would give the same
            // anchor.
            EXPECT_FALSE(f.found) << zoom;
            EXPECT_EQ(f.anchor_x, static_cast<std::int32_t>(p.view.width / 2));
            EXPECT_EQ(f.anchor_y, static_cast<std::int32_t>(p.view.height / 2));
        }
    }
    // An empty picture, too.
    const SubjectFraming empty = frame_subject(PictureView{}, 0, 0, zoom_one);
    // Half of a zero size, so the centre rule holds here as well.
    EXPECT_EQ(empty.anchor_x, 0);
    EXPECT_EQ(empty.anchor_y, 0);
}

TEST(Subject, AWholePictureInTheWindowIsCentred) {
    const Case& c = cases[4];
    const Composite picture = composite(c.width, c.height, c.subject);
    // At half the fit zoom the window is larger than the picture on both axes. The subject lies in
    // rows 40 to 159 of 600, yet the anchor has to stay at 400,300.
    for (const Fixed16 zoom : {fit_zoom(c.width, c.height), fit_zoom(c.width, c.height) / 2}) {
        const SubjectFraming f = frame_subject(picture.view(), c.width, c.height, zoom);
        EXPECT_EQ(f.anchor_x, static_cast<std::int32_t>(c.width / 2));
        EXPECT_EQ(f.anchor_y, static_cast<std::int32_t>(c.height / 2));
    }
}

} // namespace

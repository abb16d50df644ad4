#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "base/scoped_value.h"
#include "screen/font.h"
#include "screen/rom_fonts.h"
#include "screen_fixture.h"
#include "test_support.h"

namespace {

constexpr std::uint8_t background = 0x33;
constexpr std::uint8_t ink = 0xC4;

// A 256-code, 16-row table to show the layout: code 1 is a row of 0x81 in
// row 2 only, code 2 a full block, everything else empty.
struct TestFont {
    std::vector<std::uint8_t> table = std::vector<std::uint8_t>(256 * 16, 0);
    Font font;
    TestFont() {
        table[1 * 16 + 2] = 0x81;
        std::fill(table.begin() + 2 * 16, table.begin() + 3 * 16, 0xFF);
        font.glyphs = table.data();
        font.height = 16;
    }
};

int count_not(const test::GuardedScreen& screen, std::uint8_t value) {
    int n = 0;
    for (auto p : screen.pixels()) n += p != value;
    return n;
}

} // namespace

TEST(RomFonts, TablesSelectorsAndRecords) {
    EXPECT_EQ(sizeof rom_font_8x8, 1024u);
    EXPECT_EQ(sizeof rom_font_8x14, 3584u);
    EXPECT_EQ(sizeof rom_font_8x16, 4096u);
    for (int selector : {0, 1, 4, 5, 7, -1, 256}) EXPECT_EQ(get_rom_font(selector), nullptr) << selector;

    load_rom_fonts();
    EXPECT_EQ(font_8x8.glyphs, get_rom_font(3));
    EXPECT_EQ(font_8x14.glyphs, get_rom_font(2));
    EXPECT_EQ(font_8x16.glyphs, get_rom_font(6));
    EXPECT_EQ(font_8x8.height, 8);
    EXPECT_EQ(font_8x14.height, 14);
    EXPECT_EQ(font_8x16.height, 16);
}

TEST(RomFonts, KnownGlyphs) {
    load_rom_fonts();
    auto glyph = [](const Font& f, int code) {
        return std::vector<std::uint8_t>(f.glyphs + code * f.height, f.glyphs + (code + 1) * f.height);
    };
    auto blank = [](const std::vector<std::uint8_t>& g) {
        return std::all_of(g.begin(), g.end(), [](std::uint8_t b) { return b == 0; });
    };
    for (const Font* f : {&font_8x8, &font_8x14, &font_8x16}) {
        SCOPED_TRACE(f->height);
        EXPECT_TRUE(blank(glyph(*f, 0)));
        EXPECT_TRUE(blank(glyph(*f, ' ')));
        EXPECT_FALSE(blank(glyph(*f, 'A')));
        EXPECT_FALSE(blank(glyph(*f, 0x01))); // the smiley, not a control code
        EXPECT_FALSE(blank(glyph(*f, 0x7F))); // the house
        EXPECT_NE(glyph(*f, 'A'), glyph(*f, 'B'));
    }
    for (const Font* f : {&font_8x14, &font_8x16}) {
        auto full = glyph(*f, 0xDB);
        EXPECT_TRUE(std::all_of(full.begin(), full.end(), [](std::uint8_t b) { return b == 0xFF; }))
            << "full block in 8x" << f->height;
        EXPECT_FALSE(blank(glyph(*f, 0xC4))); // box drawing ─
        EXPECT_FALSE(blank(glyph(*f, 0xE1))); // ß
    }
    // Box-drawing lines run through the whole cell so that they join.
    for (const Font* f : {&font_8x14, &font_8x16}) {
        auto line = glyph(*f, 0xC4);
        EXPECT_TRUE(std::any_of(line.begin(), line.end(), [](std::uint8_t b) { return b == 0xFF; }))
            << "8x" << f->height;
    }
}

// The committed tables are what the generator makes from the installed
// console fonts, so a change to either shows up here.
TEST(RomFonts, GeneratedFileIsCurrent) {
    if (!test::have_program("python3") ||
        !std::filesystem::exists("/usr/share/consolefonts/FullGreek-VGA16.psf.gz"))
        GTEST_SKIP() << "python3 or the console fonts are not installed";
    test::TempDir dir;
    const auto out = dir / "rom_fonts.cpp";
    const auto r = test::run("python3", {"python3", (test::source_dir() / "tools" / "make_fonts.py").string(),
                                         "--family", "FullGreek", "--out", out.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(test::read_file(out) ==
                test::read_file(test::source_dir() / "src" / "screen" / "rom_fonts.cpp"));
}

TEST(DrawText, GlyphBitsAndColours) {
    TestFont t;
    {
        test::GuardedScreen screen(background);
        draw_text(40, 30, "\x01", ink, t.font);
        for (int x = 38; x < 50; ++x) {
            const bool set = x == 40 || x == 47;
            EXPECT_EQ(screen.at(x, 32), set ? ink : background) << x;
        }
        EXPECT_EQ(count_not(screen, background), 2);
    }
    {
        // Colour 0 is ink like any other; only clear bits keep the background.
        test::GuardedScreen screen(background);
        draw_text(40, 30, "\x02", 0, t.font);
        EXPECT_EQ(screen.at(40, 30), 0);
        EXPECT_EQ(screen.at(47, 45), 0);
        EXPECT_EQ(count_not(screen, background), 8 * 16);
    }
}

// Every one of the 256 row patterns, in a cell wholly on the screen and in
// cells cut by the left and right edges, sets exactly its bits, bit 7
// leftmost, and leaves the pixels of its clear bits as they were.
TEST(DrawText, EveryRowPatternWholeAndCut) {
    std::vector<std::uint8_t> table(256 * 16);
    for (int code = 0; code < 256; ++code)
        for (int row = 0; row < 16; ++row)
            table[code * 16 + row] = static_cast<std::uint8_t>(code ^ (row * 37));
    const Font font{table.data(), 16};
    for (const int x : {0, 137, 312, -3, 315}) {
        for (int code = 1; code < 256; ++code) {
            if (code == background) continue; // its ink would not show
            test::GuardedScreen screen(background);
            const char text[2] = {static_cast<char>(code), '\0'};
            const int y = (code % 12) * 16;
            draw_text(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), text,
                      static_cast<std::uint8_t>(code), font);
            int inked = 0, wrong = 0;
            for (int row = 0; row < 16; ++row)
                for (int bit = 0; bit < 8; ++bit) {
                    if (x + bit < 0 || x + bit >= screen_width) continue;
                    const bool set = (table[code * 16 + row] << bit) & 0x80;
                    inked += set;
                    wrong += screen.at(x + bit, y + row) != (set ? code : background);
                }
            EXPECT_EQ(wrong, 0) << "code " << code << " at " << x;
            EXPECT_EQ(count_not(screen, background), inked) << "code " << code << " at " << x;
            EXPECT_TRUE(screen.guards_intact());
        }
    }
}

TEST(DrawText, CellsAdvanceByEight) {
    TestFont t;
    test::GuardedScreen screen(background);
    // An empty glyph changes nothing but still takes its cell.
    draw_text(100, 50, "\x02\x03\x02", ink, t.font);
    for (int x = 96; x < 130; ++x) {
        const bool set = (x >= 100 && x <= 107) || (x >= 116 && x <= 123);
        EXPECT_EQ(screen.at(x, 50), set ? ink : background) << x;
        EXPECT_EQ(screen.at(x, 65), set ? ink : background) << x;
        EXPECT_EQ(screen.at(x, 66), background) << x;
    }

    test::GuardedScreen second(background);
    draw_text(100, 50, "\x03\x02", ink, t.font);
    EXPECT_EQ(second.at(107, 50), background);
    EXPECT_EQ(second.at(108, 50), ink);
    EXPECT_EQ(second.at(115, 50), ink);
    EXPECT_EQ(second.at(116, 50), background);
}

TEST(DrawText, NothingToDraw) {
    TestFont t;
    test::GuardedScreen screen(background);
    draw_text(10, 10, "", ink, t.font);
    draw_text(10, 10, nullptr, ink, t.font);
    draw_text(10, 10, "\x02", ink, Font{nullptr, 16});
    draw_text(10, 10, "\x02", ink, Font{t.table.data(), 0});
    EXPECT_EQ(count_not(screen, background), 0);

    const ScopedValue<std::uint8_t*> no_target(draw_target, nullptr);
    draw_text(10, 10, "\x02", ink, t.font);
}

// Cells partly or wholly off the screen show only their on-screen pixels,
// without wrapping into the neighbouring row.
TEST(DrawText, ClipsAtEveryEdge) {
    TestFont t;
    struct Case {
        int x, y;
        int x1, y1, x2, y2; // expected inked area, inclusive; x1 > x2 for none
    } cases[] = {
        {-3, 20, 0, 20, 4, 35},      {316, 20, 316, 20, 319, 35},  {50, -5, 50, 0, 57, 10},
        {50, 195, 50, 195, 57, 199}, {-5, -10, 0, 0, 2, 5},        {317, 190, 317, 190, 319, 199},
        {-8, 20, 1, 0, 0, 0},        {320, 20, 1, 0, 0, 0},        {50, -16, 1, 0, 0, 0},
        {50, 200, 1, 0, 0, 0},       {-32768, -32768, 1, 0, 0, 0}, {32767, 32767, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        test::GuardedScreen screen(background);
        draw_text(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), "\x02", ink, t.font);
        int wrong = 0;
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x) {
                const bool set = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
                wrong += (screen.at(x, y) == ink) != set;
            }
        EXPECT_EQ(wrong, 0) << "cell at " << c.x << "," << c.y;
        EXPECT_TRUE(screen.guards_intact()) << "cell at " << c.x << "," << c.y;
    }

    // A string running off the right edge stops there; it does not continue
    // on the next row.
    test::GuardedScreen screen(background);
    draw_text(300, 10, "\x02\x02\x02\x02\x02\x02", ink, t.font);
    EXPECT_EQ(count_not(screen, background), 20 * 16);
    EXPECT_EQ(screen.at(0, 11), background);
}

TEST(DrawText, CodesPastTheTable) {
    load_rom_fonts();
    test::GuardedScreen screen(background);
    // The 8x8 set has no glyphs above 127: nothing drawn, the cell still taken.
    draw_text(0, 0, "\xDB\xDB", ink, font_8x8);
    EXPECT_EQ(count_not(screen, background), 0);
    draw_text(0, 0,
              "\xDB"
              "A",
              ink, font_8x8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(screen.at(x, y), background);
    int a_pixels = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x) a_pixels += screen.at(x, y) == ink;
    EXPECT_GT(a_pixels, 0);

    // The 8x16 set draws what it holds there: 0xDB is the full block.
    test::GuardedScreen tall(background);
    draw_text(0, 0, "\xDB", ink, font_8x16);
    EXPECT_EQ(count_not(tall, background), 8 * 16);
}

// The grey conversion: the classic levels for the identity settings, what
// each tone setting and dither mode does, the conversion in place in a
// screen-sized buffer, and the command-line form with its steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "image/greys/greys.h"
#include "ui/frame_drawing.h"

namespace {

// Windows in these tests are packed: row r, column c sits at r * greys_width + c, with no gap
// between rows. Only the screen test uses a wider stride.
constexpr int window_pixels = greys_width * greys_height;
using Levels = std::vector<std::uint8_t>;

// Entry i has r + g + b = sum_of(i), split over the channels as `order` says.
Palette palette_of_sums(int (*sum_of)(int), int order) {
    Palette p{};
    // The sum goes greedily into the channel named by `order`, then the next two, at most 63 each.
    // Sum 100 with order 1 gives green 63, blue 37, red 0. A sum above 189 would not fit and would
    // lose the rest, so the sum functions stay within 0..189.
    for (int i = 0; i < 256; ++i) {
        int rest = sum_of(i);
        for (int k = 0; k < 3; ++k) {
            const int channel = (k + order) % 3;
            p[i * 3 + channel] = static_cast<std::uint8_t>(std::min(63, rest));
            rest -= p[i * 3 + channel];
        }
    }
    return p;
}
// The 256 entries outnumber the 190 possible sums, so entries 190 to 255 all repeat full white.
int sum_is_index(int i) { return std::min(i, 189); }
// 97 shares no factor with 190, so entries 0 to 189 take each sum exactly once in scattered order:
// 31, 128, 35 and so on. A table wrongly indexed by palette entry instead of by sum would pass
// with the ordered palette but not with this one.
int sum_scrambled(int i) { return (i * 97 + 31) % 190; }

// Every palette index, over and over.
std::vector<std::uint8_t> all_indices() {
    std::vector<std::uint8_t> w(window_pixels);
    // The cast wraps at 256, so the indices repeat 0..255 across the rows.
    for (int i = 0; i < window_pixels; ++i) w[i] = static_cast<std::uint8_t>(i);
    return w;
}

Levels convert(const GreySettings& s, const Palette& p, const std::vector<std::uint8_t>& window) {
    // The fill is no valid level, which is 0..7, so a pixel the conversion skips shows up as 238
    // in the comparisons.
    Levels out(window_pixels, 0xEE);
    convert_to_greys(make_grey_tables(s), p, {window.data(), greys_width}, {out.data(), greys_width});
    return out;
}

// A window of one palette entry whose r + g + b is `sum`.
Levels flat(const GreySettings& s, int sum) {
    Palette p{};
    // Red fills first, then green, then blue: sum 100 becomes 63, 37, 0. Sums must stay within
    // 189, or blue would pass 63.
    p[0] = static_cast<std::uint8_t>(std::min(63, sum));
    p[1] = static_cast<std::uint8_t>(std::min(63, sum - p[0]));
    p[2] = static_cast<std::uint8_t>(sum - p[0] - p[1]);
    return convert(s, p, std::vector<std::uint8_t>(window_pixels, 0));
}

GreySettings with(Dither d) {
    GreySettings s;
    s.dither = d;
    return s;
}

// The order matches the one cycle_dither steps through. The round-trip test also draws from this
// array at random.
constexpr Dither all_dithers[] = {Dither::none, Dither::floyd_steinberg, Dither::atkinson, Dither::bayer,
                                  Dither::search};

TEST(Greys, IdentityWithoutDitherGivesTheClassicLevelForEverySum) {
    for (int order = 0; order < 3; ++order)
        for (auto sum_of : {sum_is_index, sum_scrambled}) {
            // Running all three channel orders shows that only r + g + b counts, not which channel
            // carries it.
            const Palette p = palette_of_sums(sum_of, order);
            const auto window = all_indices();
            const Levels got = convert({}, p, window);
            for (int i = 0; i < window_pixels; ++i)
                ASSERT_EQ(got[i], grey_level(p, window[i]))
                    << "sum " << sum_of(window[i]) << " order " << order;
        }
}

// Sums 27k are exactly k / 7 of white: a level, so no mode adds a pattern.
TEST(Greys, ExactLevelsStayFlatInEveryMode) {
    for (Dither d : all_dithers)
        for (int k = 0; k < 8; ++k) {
            // For k = 3 the sum is 81 of 189, exactly level 3, so there is no error to spread and
            // no threshold to cross.
            const Levels got = flat(with(d), 27 * k);
            EXPECT_TRUE(std::all_of(got.begin(), got.end(), [&](std::uint8_t v) { return v == k; }))
                << dither_name(d) << " level " << k;
        }
}

// Dithered flat greys use the two levels around them and keep their mean:
// level k is lit k / 7 of the time.
TEST(Greys, DitheredFlatGreysKeepTheirBrightness) {
    for (Dither d : {Dither::floyd_steinberg, Dither::atkinson, Dither::bayer, Dither::search})
        for (int sum : {5, 40, 94, 95, 100, 150, 185}) {
            const Levels got = flat(with(d), sum);
            // This equals sum / 27: sum 100 wants 3.70, so only levels 3 and 4 may appear, about
            // 70% of them 4. Sums 94 and 95 lie on either side of the midpoint 3.5.
            const double wanted = sum / 189.0 * 7; // in levels
            double mean = 0;
            for (std::uint8_t v : got) {
                ASSERT_GE(v, static_cast<int>(wanted)) << dither_name(d) << " sum " << sum;
                ASSERT_LE(v, static_cast<int>(wanted) + 1) << dither_name(d) << " sum " << sum;
                mean += v;
            }
            mean /= window_pixels;
            // The tolerance of 1/14 of white is half a level, loose enough for every dither here.
            // The stricter check below allows only 0.02 of a level.
            EXPECT_NEAR(mean / 7, wanted / 7, 1.0 / 14) << dither_name(d) << " sum " << sum;
            if (d != Dither::atkinson) { // which drops a quarter of the error on purpose
                EXPECT_NEAR(mean, wanted, 0.02) << dither_name(d) << " sum " << sum;
            }
        }
}

TEST(Greys, BayerRepeatsEveryEightPixels) {
    for (int sum : {30, 95, 160}) {
        // These sums fall between levels (30 wants 1.11, 95 wants 3.52, 160 wants 5.93), so the
        // pattern must mix exactly two.
        const Levels got = flat(with(Dither::bayer), sum);
        std::set<int> levels(got.begin(), got.end());
        EXPECT_EQ(levels.size(), 2u) << "sum " << sum;
        // Each pixel is compared with its counterpart in the top left 8 x 8 tile, which pins the
        // period in both directions and its start at the window's corner.
        for (int r = 0; r < greys_height; ++r)
            for (int c = 0; c < greys_width; ++c)
                ASSERT_EQ(got[r * greys_width + c], got[(r % 8) * greys_width + c % 8]) << r << "," << c;
    }
}

// The error diffusion in its plain form, over a whole error array: the
// conversion must give exactly the same levels, serpentine, with what falls
// off the window dropped.
Levels diffused_plainly(Dither d, const Palette& p, const std::vector<std::uint8_t>& window) {
    // The tone table comes from the code under test, so this reference checks only the diffusion.
    // An error in the table would appear on both sides and go unnoticed here.
    const GreyTables t = make_grey_tables(with(d));
    // Floyd-Steinberg's weights 7 + 3 + 5 + 1 add up to 16 and pass on the whole error. Atkinson
    // gives six neighbours one eighth each, so 6/8 goes on.
    const int scale = d == Dither::floyd_steinberg ? 16 : 8;
    // Two spare rows take what Atkinson sends two rows down from the last row, since `give` checks
    // columns but not rows.
    std::vector<int> error((greys_height + 2) * (greys_width + 4), 0);
    auto err = [&](int r, int c) -> int& { return error[r * (greys_width + 4) + c + 2]; };
    Levels out(window_pixels);
    for (int r = 0; r < greys_height; ++r) {
        // Even rows run left to right and odd rows right to left. The neighbour offsets are
        // multiplied by `dir`, so the weights mirror with the direction of travel.
        const int dir = r % 2 == 0 ? 1 : -1;
        for (int i = 0; i < greys_width; ++i) {
            const int c = dir > 0 ? i : greys_width - 1 - i;
            const int index = window[r * greys_width + c];
            const int target =
                t.target[(p[index * 3] & 63) + (p[index * 3 + 1] & 63) + (p[index * 3 + 2] & 63)];
            // Errors are stored undivided and rounded once, when the pixel is reached. Adding half
            // the scale before the shift rounds to nearest, for negative sums too: -868 at scale
            // 16 gives -860 >> 4 = -54.
            const int value = target + ((err(r, c) + scale / 2) >> (scale == 16 ? 4 : 3));
            // Targets count in 256ths of a level. A value of 900 rounds to level 4 (1024) and
            // leaves e = -124, so the next pixel in a Floyd-Steinberg row receives 7 * -124 =
            // -868.
            const int level = (value + 128) >> 8;
            const int e = value - level * 256;
            out[r * greys_width + c] = static_cast<std::uint8_t>(level);
            auto give = [&](int dr, int dc, int weight) {
                if (c + dc >= 0 && c + dc < greys_width) err(r + dr, c + dc) += weight * e;
            };
            if (d == Dither::floyd_steinberg) {
                give(0, dir, 7), give(1, -dir, 3), give(1, 0, 5), give(1, dir, 1);
            } else {
                give(0, dir, 1), give(0, 2 * dir, 1), give(1, -dir, 1), give(1, 0, 1), give(1, dir, 1),
                    give(2, 0, 1);
            }
        }
    }
    return out;
}

TEST(Greys, ErrorDiffusionMatchesItsPlainForm) {
    // A fixed seed makes the palette and the noise the same on each run, so a mismatch can be
    // reproduced.
    std::mt19937 rng(85);
    Palette p;
    for (auto& v : p) v = static_cast<std::uint8_t>(rng() % 64);
    std::vector<std::uint8_t> noise(window_pixels), ramp(window_pixels);
    for (int i = 0; i < window_pixels; ++i) {
        noise[i] = static_cast<std::uint8_t>(rng());
        // Column c holds index 2c modulo 256, so every row is the same smooth ramp: slow changes
        // of grey, where the noise window jumps from pixel to pixel.
        ramp[i] = static_cast<std::uint8_t>(i % greys_width * 2);
    }
    const Palette grey_ramp = palette_of_sums([](int i) { return i * 189 / 255; }, 0);
    for (Dither d : {Dither::floyd_steinberg, Dither::atkinson}) {
        EXPECT_EQ(convert(with(d), p, noise), diffused_plainly(d, p, noise)) << dither_name(d);
        EXPECT_EQ(convert(with(d), grey_ramp, ramp), diffused_plainly(d, grey_ramp, ramp)) << dither_name(d);
        // Extremes push the error furthest: levels stay 0..7.
        Palette black_white{};
        // Offset 384 is entry 128 times three channels: entries 0 to 127 stay black and 128 to 255
        // become white.
        std::fill(black_white.begin() + 384, black_white.end(), 63);
        const Levels bw = convert(with(d), black_white, noise);
        EXPECT_TRUE(std::all_of(bw.begin(), bw.end(), [](std::uint8_t v) { return v == 0 || v == 7; }));
    }
}

// Levels without dithering for hand-worked brightnesses v = sum / 3; each
// row also pins the order gamma, contrast, brightness.
TEST(Greys, ToneSettingsMoveLevelsAsDefined) {
    struct Case {
        // The braces fill brightness, contrast, gamma in that order; the dither stays none, so the
        // level depends on the tone alone.
        GreySettings s;
        int sum, level;
    } cases[] = {
        {{8, 1, 1}, 0, 1},       // 0 + 8
        {{-8, 1, 1}, 24, 0},     // 8 - 8
        {{8, 1, 1}, 170, 7},     // held to 63
        {{0, 2, 1}, 120, 6},     // 32 + 8 * 2 = 48
        {{0, 2, 1}, 72, 2},      // 32 - 8 * 2 = 16
        {{0, 0.25, 1}, 0, 3},    // 32 - 32 / 4 = 24
        {{0, 0.25, 1}, 189, 4},  // 32 + 31 / 4 = 39.75
        {{0, 1, 2}, 48, 3},      // 63 * (16 / 63) ^ (1 / 2) = 31.75
        {{0, 1, 0.5}, 96, 2},    // 63 * (32 / 63) ^ 2 = 16.25
        {{0, 1, 4}, 0, 0},       // black stays
        {{0, 1, 0.25}, 189, 7},  // white stays
        {{8, 2, 1}, 96, 5},      // contrast, then brightness: 32 + 8
        {{0, 2, 2}, 48, 3},      // gamma, then contrast: 31.75 -> 31.5
        {{-40, 4, 0.25}, 189, 2} // 63 -> 63 -> 32 + 31 * 4, held to 63 -> 23
    };
    // In each row the level is the final brightness divided by 8, rounded down: 39.75 gives 4, 48
    // gives 6. Order shows in {8, 2, 1} at sum 96: contrast leaves 32 and brightness makes 40,
    // level 5; brightness first would give 48, level 6. The last row needs the hold at 63 between
    // steps: without it 156 - 40 = 116 would end as white, not level 2.
    for (const auto& c : cases) {
        const Levels got = flat(c.s, c.sum);
        EXPECT_EQ(got[0], c.level) << format_grey_options(c.s) << " sum " << c.sum;
        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [&](std::uint8_t v) { return v == got[0]; }));
    }
}

TEST(Greys, SettingsOutOfRangeAreHeldToTheirBounds) {
    // A dither value outside the enum falls back to none, the default left unsaid in the expected
    // settings.
    EXPECT_EQ(make_grey_tables({100, 0.1, 9, static_cast<Dither>(9)}).settings, (GreySettings{63, 0.25, 4}));
    // NaN compares false with everything, so a clamp can easily let it through. It must end at the
    // lower bound, 0.25.
    EXPECT_EQ(make_grey_tables({-100, std::numeric_limits<double>::quiet_NaN(), -1, Dither::bayer}).settings,
              (GreySettings{-63, 0.25, 0.25, Dither::bayer}));
}

TEST(Greys, FullBrightnessIsWhiteAndNoneIsBlackWhateverTheRest) {
    const Palette p = palette_of_sums(sum_scrambled, 1);
    for (Dither d : all_dithers)
        for (double factor : {0.25, 1.0, 4.0})
            for (int b : {63, -63}) {
                // 4.25 - factor pairs the extremes, 0.25 with 4 and 4 with 0.25, and keeps gamma
                // within its range. Brightness is added last, so +63 lifts even a 0 to white and
                // -63 takes even a 63 to black.
                const GreySettings s{b, factor, 4.25 - factor, d};
                const Levels got = convert(s, p, all_indices());
                const int wanted = b > 0 ? 7 : 0;
                EXPECT_TRUE(std::all_of(got.begin(), got.end(), [&](std::uint8_t v) { return v == wanted; }))
                    << format_grey_options(s);
            }
}

// In the screen buffer, as the view and the capture use it: the same levels
// as into a separate buffer, and nothing outside the window touched.
TEST(Greys, ConvertsInPlaceWithinTheWindowOnly) {
    std::mt19937 rng(7);
    Palette p;
    for (auto& v : p) v = static_cast<std::uint8_t>(rng() % 64);
    std::vector<std::uint8_t> screen(screen_bytes);
    for (auto& v : screen) v = static_cast<std::uint8_t>(rng());
    // Offset of the window's top left pixel in the screen, where rows are screen_width apart.
    const int first = capture_rect.top * screen_width + capture_rect.left;
    std::vector<std::uint8_t> window(window_pixels);
    for (int r = 0; r < greys_height; ++r)
        for (int c = 0; c < greys_width; ++c)
            window[r * greys_width + c] = screen[first + r * screen_width + c];
    for (Dither d : all_dithers) {
        const GreySettings s{5, 1.3, 0.8, d};
        auto in_place = screen;
        // Source and destination are the same bytes, so an index must be read before its level
        // overwrites it; reading a level back as an index would make the result differ from
        // `apart`.
        convert_to_greys(make_grey_tables(s), p, {in_place.data() + first, screen_width},
                         {in_place.data() + first, screen_width});
        const Levels apart = convert(s, p, window);
        for (int i = 0; i < screen_bytes; ++i) {
            // Either coordinate goes negative above or left of the window, so both ends are tested
            // before `apart` is indexed.
            const int r = i / screen_width - capture_rect.top, c = i % screen_width - capture_rect.left;
            if (r >= 0 && r < greys_height && c >= 0 && c < greys_width)
                ASSERT_EQ(in_place[i], apart[r * greys_width + c]) << dither_name(d);
            else
                ASSERT_EQ(in_place[i], screen[i]) << dither_name(d) << " outside the window at " << i;
        }
    }
}

TEST(GreyOptions, ValuesTaken) {
    struct Case {
        const char* name;
        const char* value;
        GreySettings wanted;
    } cases[] = {
        {"--brightness", "+10", {10}},
        {"--brightness", "-63", {-63}},
        {"--brightness", "63", {63}},
        {"--contrast", "0.25", {0, 0.25}},
        {"--contrast", "4", {0, 4}},
        {"--contrast", "1.5e0", {0, 1.5}},
        {"--gamma", "+.5", {0, 1, 0.5}},
        {"--dither", "floyd-steinberg", with(Dither::floyd_steinberg)},
        {"--dither", "atkinson", with(Dither::atkinson)},
        {"--dither", "bayer", with(Dither::bayer)},
        {"--dither", "none", {}},
    };
    for (const auto& c : cases) {
        // Fresh settings for each case, compared whole, also catch an option that changes a field
        // other than its own.
        GreySettings s;
        const GreyOptionResult r = set_grey_option(s, c.name, c.value);
        EXPECT_EQ(r.status, GreyOptionStatus::ok) << c.name << " " << c.value << ": " << r.reason;
        EXPECT_EQ(s, c.wanted) << c.name << " " << c.value;
    }
}

TEST(GreyOptions, BadValuesRejectedWithAReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"--contrast", "0"},     {"--contrast", "4.01"},
        {"--contrast", "nan"},   {"--contrast", "1,5"},
        {"--contrast", ""},      {"--contrast", " 1"},
        {"--gamma", "x"},        {"--gamma", "inf"},
        {"--gamma", "0.2"},      {"--gamma", "0x1p0"},
        {"--brightness", "64"},  {"--brightness", "-64"},
        {"--brightness", "1.5"}, {"--brightness", "+-3"},
        {"--brightness", "++3"}, {"--brightness", "99999999999"},
        {"--dither", "foo"},     {"--dither", "Bayer"},
        {"--dither", ""},        {"--gamma", "1e999"},
        {"--gamma", "."},        {"--gamma", "2e"},
        {"--gamma", "-"},
    };
    for (const auto& [name, value] : cases) {
        // No field holds its default, so a failed option that resets something is caught as surely
        // as one that stores the bad value.
        GreySettings s{3, 2, 0.5, Dither::atkinson};
        const GreySettings before = s;
        const GreyOptionResult r = set_grey_option(s, name, value);
        EXPECT_EQ(r.status, GreyOptionStatus::bad_value) << name << " '" << value << "'";
        EXPECT_NE(r.reason.find(std::string(name) + " " + value + ": not "), std::string::npos) << r.reason;
        EXPECT_EQ(s, before);
    }
    GreySettings s;
    EXPECT_EQ(set_grey_option(s, "--keys", "enter").status, GreyOptionStatus::not_grey_option);
    // An option name at the end of the text with no value counts as a bad value, not as an unknown
    // option.
    EXPECT_EQ(parse_grey_options("--dither bayer --gamma", s).status, GreyOptionStatus::bad_value);
    EXPECT_EQ(parse_grey_options("--dither bayer --zoom 2", s).status, GreyOptionStatus::not_grey_option);
    EXPECT_EQ(s, GreySettings{}); // nothing taken from a text with an error
}

TEST(GreyOptions, PrintedSettingsParseBackExactly) {
    struct Case {
        GreySettings s;
        const char* printed;
    } cases[] = {
        {{}, ""},
        {{0, 1.25, 1, Dither::floyd_steinberg}, "--dither floyd-steinberg --contrast 1.25"},
        {{-12, 1, 0.3}, "--brightness -12 --gamma 0.3"},
        {{63, 0.25, 4, Dither::bayer}, "--dither bayer --brightness 63 --contrast 0.25 --gamma 4"},
        {{0, 1.0000000000000002, 1}, "--contrast 1.0000000000000002"},
        {{0, 1, 3.0000000000000004, Dither::atkinson}, "--dither atkinson --gamma 3.0000000000000004"},
    };
    for (const auto& c : cases) {
        // The text leaves out defaults and puts dither before brightness, contrast and gamma.
        // 1.0000000000000002 is the next double above 1, so a printer with fewer digits would lose
        // it.
        EXPECT_EQ(format_grey_options(c.s), c.printed);
        GreySettings back;
        EXPECT_EQ(parse_grey_options(format_grey_options(c.s), back).status, GreyOptionStatus::ok)
            << c.printed;
        EXPECT_EQ(back, c.s) << c.printed;
    }
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> factor(0.25, 4);
    for (int i = 0; i < 1000; ++i) {
        // rng() % 127 is 0..126, so brightness covers -63..63, both ends included.
        const GreySettings s{static_cast<int>(rng() % 127) - 63, factor(rng), factor(rng),
                             all_dithers[rng() % std::size(all_dithers)],
                             rng() % 2 ? Tone::lcd : Tone::classic};
        // Printed against either picture's defaults, read back over them.
        for (const Tone picture : {Tone::classic, Tone::lcd}) {
            // Parsing starts from the same defaults the text was printed against, because whatever
            // equals them is not printed.
            GreySettings back = default_grey_settings(picture);
            ASSERT_EQ(parse_grey_options(format_grey_options(s, picture), back).status, GreyOptionStatus::ok);
            ASSERT_EQ(back, s) << format_grey_options(s, picture);
        }
    }
    // A photo's defaults print nothing; the tone is named where it is not the picture's.
    EXPECT_EQ(format_grey_options(default_grey_settings(Tone::lcd), Tone::lcd), "");
    EXPECT_EQ(format_grey_options(default_grey_settings(Tone::lcd)), "--tone lcd");
    EXPECT_EQ(format_grey_options(default_grey_settings(Tone::classic), Tone::lcd), "--tone classic");
    EXPECT_EQ(picture_tone(true), Tone::lcd);
    EXPECT_EQ(picture_tone(false), Tone::classic);
    GreySettings eq;
    // An equals sign may join name and value, and runs of spaces or tabs count as one separator.
    EXPECT_EQ(parse_grey_options("  --gamma=2\t--dither  bayer ", eq).status, GreyOptionStatus::ok);
    EXPECT_EQ(eq, (GreySettings{0, 1, 2, Dither::bayer}));
}

TEST(GreySteps, OneStepEachWayWithinTheBounds) {
    struct Case {
        // A step returns whether it moved. At a bound it returns false and leaves the settings
        // alone.
        bool (*step)(GreySettings&, int);
        GreySettings from;
        int direction;
        bool moved;
        GreySettings to;
    } cases[] = {
        {step_brightness, {0}, 1, true, {4}},
        {step_brightness, {0}, -1, true, {-4}},
        {step_brightness, {2}, 1, true, {4}},
        {step_brightness, {-1}, -1, true, {-4}},
        {step_brightness, {-3}, 1, true, {0}},
        {step_brightness, {1}, -1, true, {0}},
        {step_brightness, {61}, 1, true, {63}},
        {step_brightness, {63}, -1, true, {60}},
        {step_brightness, {63}, 1, false, {63}},
        {step_brightness, {-63}, -1, false, {-63}},
        {step_brightness, {-63}, 1, true, {-60}},
        {step_contrast, {}, 1, true, {0, 1.09}},
        {step_contrast, {}, -1, true, {0, 0.92}},
        {step_contrast, {0, 1.25}, 1, true, {0, 1.3}},
        {step_contrast, {0, 1.25}, -1, true, {0, 1.19}},
        {step_contrast, {0, 4}, 1, false, {0, 4}},
        {step_contrast, {0, 0.25}, -1, false, {0, 0.25}},
        {step_gamma, {}, 1, true, {0, 1, 1.09}},
        {step_gamma, {0, 1, 0.26}, -1, true, {0, 1, 0.25}},
    };
    // Brightness goes to the next multiple of 4, so 2 goes up to 4, and 61 stops at 63 rather than
    // 64. Contrast and gamma go to the next point of 0.25 * 2^(k / 8), rounded to two decimals:
    // 1.25 lies between 1.19 and 1.30 and moves to one of those.
    for (const auto& c : cases) {
        GreySettings s = c.from;
        EXPECT_EQ(c.step(s, c.direction), c.moved) << format_grey_options(c.from) << " " << c.direction;
        EXPECT_EQ(s, c.to) << format_grey_options(c.from) << " " << c.direction;
    }
    // 32 steps from one end to the other, each printed in at most two decimals.
    GreySettings s{0, 0.25, 1};
    int steps = 0;
    // Each step starts from the rounded value of the one before: 0.27 stands for 0.2726 and must
    // go on to 0.30, not to 0.27 again, or the loop would not end.
    while (step_contrast(s, 1)) {
        ++steps;
        EXPECT_LE(format_grey_options(s).size(), std::string("--contrast 0.00").size())
            << format_grey_options(s);
    }
    EXPECT_EQ(steps, 32);
    EXPECT_EQ(s.contrast, 4);

    // One more than the five dithers, so the sixth entry shows the wrap back to none.
    Dither seen[6];
    GreySettings d;
    for (Dither& x : seen) {
        x = d.dither;
        cycle_dither(d);
    }
    EXPECT_EQ(std::vector<Dither>(seen, seen + 6),
              (std::vector<Dither>{Dither::none, Dither::floyd_steinberg, Dither::atkinson, Dither::bayer,
                                   Dither::search, Dither::none}));
}

} // namespace

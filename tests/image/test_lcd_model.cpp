// The LCD model and what rests on it: the model's colours and lights, the
// LCD tone's placement of linear light on them (flat greys and the bundled
// photos against the ideal), the surround kept solid in every tone and
// dither mode, the grey view's caption, the chart, and the new options
// through the real program.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "calcfile/ti85_read.h"
#include "image/decode/decode_picture.h"
#include "image/greys/greys.h"
#include "image/greys/lcd_chart.h"
#include "image/greys/lcd_model.h"
#include "screen/scaled.h"
#include "screen_fixture.h"
#include "test_support.h"
#include "ui/frame_drawing.h"
#include "ui/framing_view.h"

namespace {

namespace fs = std::filesystem;
constexpr int window_pixels = greys_width * greys_height;
using Levels = std::vector<std::uint8_t>;

// The levels' light as 8-bit colours show it: level 0 and 7 near the two
// states, and in between linear in k for the LCD gamma 1.
void expect_lcd_colours(const std::array<std::array<std::uint8_t, 3>, 8>& colours, const char* what) {
    SCOPED_TRACE(what);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(colours[0][c], lcd_lit_srgb[c], 4);
        EXPECT_NEAR(colours[7][c], lcd_unlit_srgb[c], 4);
    }
    auto y = [&](int k) { return srgb8_luminance(colours[k][0], colours[k][1], colours[k][2]); };
    for (int k = 0; k < 8; ++k) EXPECT_NEAR((y(k) - y(0)) / (y(7) - y(0)), k / 7.0, 0.03) << "level " << k;
}

TEST(LcdModel, LevelsSpanTheTwoStatesLinearlyInLight) {
    const LcdModel m = make_lcd_model();
    EXPECT_NEAR(m.luminance[7], 0.558, 0.002);
    EXPECT_NEAR(m.luminance[0], 0.150, 0.002);
    expect_lcd_colours(m.srgb, "8-bit");
    std::array<std::array<std::uint8_t, 3>, 8> shown{};
    for (int k = 0; k < 8; ++k)
        for (int c = 0; c < 3; ++c) shown[k][c] = dac_to_8bit(m.dac[k][c]);
    expect_lcd_colours(shown, "DAC");
    // The LCD gamma bends the lights between fixed ends.
    const LcdModel bent = make_lcd_model(2.2);
    EXPECT_NEAR(bent.light[3], std::pow(3 / 7.0, 2.2), 1e-9);
    EXPECT_EQ(bent.srgb[0], m.srgb[0]);
    EXPECT_EQ(bent.srgb[7], m.srgb[7]);
}

Levels convert(const GreySettings& s, const Palette& p, const std::vector<std::uint8_t>& window,
               const SurroundMask* surround = nullptr) {
    Levels out(window_pixels, 0xEE);
    convert_to_greys(make_grey_tables(s), p, {window.data(), greys_width}, {out.data(), greys_width},
                     surround);
    return out;
}

double mean(const Levels& levels) {
    return std::accumulate(levels.begin(), levels.end(), 0.0) / levels.size();
}

GreySettings lcd(Dither d = Dither::floyd_steinberg, double lcd_gamma = 1.0) {
    GreySettings s;
    s.tone = Tone::lcd;
    s.dither = d;
    s.lcd_gamma = lcd_gamma;
    return s;
}

// sRGB 128 is 21.6% of white's light: on average 7 x 0.216 levels, or
// 7 x 0.216^(1/2.2) where the LCD's levels are bent by 2.2. The nearest
// DAC value shows 130, 22.3%.
TEST(LcdTone, FlatGreyGetsItsLightOnAverage) {
    Palette p{};
    p[0] = p[1] = p[2] = 32;
    const double light = srgb8_luminance(dac_to_8bit(32), dac_to_8bit(32), dac_to_8bit(32));
    const std::vector<std::uint8_t> window(window_pixels, 0);
    EXPECT_NEAR(mean(convert(lcd(), p, window)), 7 * 0.216, 0.2);
    EXPECT_NEAR(mean(convert(lcd(Dither::floyd_steinberg, 2.2), p, window)), 7 * std::pow(0.216, 1 / 2.2),
                0.2);
    for (Dither d : {Dither::floyd_steinberg, Dither::atkinson, Dither::bayer}) {
        SCOPED_TRACE(dither_name(d));
        // Atkinson drops a quarter of the error on purpose.
        EXPECT_NEAR(mean(convert(lcd(d), p, window)), 7 * light, d == Dither::atkinson ? 0.3 : 0.1);
    }
    // Black and white stay the ends, and without dithering the nearest level.
    Palette ends{};
    ends[3] = ends[4] = ends[5] = 63;
    std::vector<std::uint8_t> halves(window_pixels, 0);
    std::fill(halves.begin() + window_pixels / 2, halves.end(), 1);
    for (Dither d : {Dither::none, Dither::floyd_steinberg, Dither::atkinson, Dither::bayer}) {
        const Levels got = convert(lcd(d), ends, halves);
        EXPECT_EQ(got.front(), 0) << dither_name(d);
        EXPECT_EQ(got.back(), 7) << dither_name(d);
    }
    EXPECT_EQ(convert(lcd(Dither::none), p, window)[0], 2); // 1.56 levels
}

// Auto-levels takes the window's darkest and lightest to levels 0 and 7.
TEST(LcdTone, AutoLevelsStretchesTheWindow) {
    Palette p{};
    for (int i = 0; i < 256; ++i)
        p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = static_cast<std::uint8_t>(8 + i % 8);
    std::vector<std::uint8_t> window(window_pixels);
    for (int i = 0; i < window_pixels; ++i) window[i] = static_cast<std::uint8_t>(i % 8);
    for (Tone tone : {Tone::classic, Tone::lcd}) {
        GreySettings s = lcd(Dither::none);
        s.tone = tone;
        const Levels plain = convert(s, p, window);
        EXPECT_LE(*std::max_element(plain.begin(), plain.end()), 2) << tone_name(tone);
        s.auto_levels = true;
        const Levels stretched = convert(s, p, window);
        EXPECT_EQ(*std::min_element(stretched.begin(), stretched.end()), 0) << tone_name(tone);
        EXPECT_EQ(*std::max_element(stretched.begin(), stretched.end()), 7) << tone_name(tone);
    }
}

// A window with the surround around a picture in the middle: the surround
// keeps one level in every tone and mode, whatever the picture next to it.
TEST(Surround, StaysOneSolidLevel) {
    Palette p{};
    p[0] = p[1] = p[2] = 1; // the surround: dark, not black
    for (int i = 1; i < 256; ++i) p[i * 3] = p[i * 3 + 1] = p[i * 3 + 2] = static_cast<std::uint8_t>(i % 64);
    std::vector<std::uint8_t> window(window_pixels, 0);
    SurroundMask mask;
    mask.fill(1);
    for (int r = 16; r < 48; ++r)
        for (int c = 32; c < 96; ++c) {
            window[r * greys_width + c] = static_cast<std::uint8_t>(1 + (r * 7 + c * 3) % 255);
            mask[r * greys_width + c] = 0;
        }
    for (Tone tone : {Tone::classic, Tone::lcd})
        for (Dither d :
             {Dither::none, Dither::floyd_steinberg, Dither::atkinson, Dither::bayer, Dither::search})
            for (bool auto_levels : {false, true}) {
                GreySettings s = lcd(d);
                s.tone = tone;
                s.auto_levels = auto_levels;
                const Levels got = convert(s, p, window, &mask);
                for (int i = 0; i < window_pixels; ++i)
                    if (mask[i]) {
                        ASSERT_EQ(got[i], got[0]) << tone_name(tone) << " " << dither_name(d) << " " << i;
                    }
            }
    // With the picture over all of it, the classic levels are those of old.
    SurroundMask none{};
    GreySettings fs;
    fs.dither = Dither::floyd_steinberg;
    EXPECT_EQ(convert(fs, p, window, &none), convert(fs, p, window));
}

// --- Against the ideal on the bundled photos ---

// Gaussian blur, sigma 1 pixel, edges clamped.
std::vector<double> blur(const std::vector<double>& v) {
    double k[7];
    double sum = 0;
    for (int i = -3; i <= 3; ++i) sum += k[i + 3] = std::exp(-i * i / 2.0);
    for (double& w : k) w /= sum;
    std::vector<double> across(v.size()), out(v.size());
    for (int r = 0; r < greys_height; ++r)
        for (int c = 0; c < greys_width; ++c) {
            double a = 0;
            for (int i = -3; i <= 3; ++i)
                a += k[i + 3] * v[r * greys_width + std::clamp(c + i, 0, greys_width - 1)];
            across[r * greys_width + c] = a;
        }
    for (int r = 0; r < greys_height; ++r)
        for (int c = 0; c < greys_width; ++c) {
            double a = 0;
            for (int i = -3; i <= 3; ++i)
                a += k[i + 3] * across[std::clamp(r + i, 0, greys_height - 1) * greys_width + c];
            out[r * greys_width + c] = a;
        }
    return out;
}

// RMSE in L* between the ideal (each pixel's linear luminance mapped into
// the LCD's range) and what the LCD shows of the levels, both blurred in
// linear light; the photo fitted whole to the window.
double lcd_error(const fs::path& photo, const GreySettings& settings) {
    Image image;
    Palette palette{};
    EXPECT_EQ(load_picture(image, palette, photo.c_str()).status, PictureStatus::ok) << photo;
    test::GuardedScreen screen;
    ViewState state;
    choose_frame_colours(palette, state);
    state.surround = state.darkest;
    state.zoom = fit_zoom(image);
    image.anchor_x = static_cast<std::int16_t>(image.width / 2);
    image.anchor_y = static_cast<std::int16_t>(image.height / 2);
    screen.fill(state.surround);
    draw_image_scaled_within(image, view_point_x, view_point_y, state.zoom, state.zoom, capture_rect);
    const GreyWindow window = screen_grey_window(screen.data());
    std::vector<std::uint8_t> indices(window_pixels);
    for (int r = 0; r < greys_height; ++r)
        for (int c = 0; c < greys_width; ++c)
            indices[r * greys_width + c] = window.first[r * window.stride + c];
    const SurroundMask surround =
        capture_window(capture_picture(image, palette), capture_framing(image, state),
                       capture_surround(palette, state, image))
            .surround;
    const Levels levels = convert(settings, palette, indices, &surround);
    const LcdModel model = make_lcd_model(settings.lcd_gamma);
    std::vector<double> ideal(window_pixels), shown(window_pixels);
    for (int i = 0; i < window_pixels; ++i) {
        const std::uint8_t* e = &palette[indices[i] * 3];
        const double y = srgb8_luminance(dac_to_8bit(e[0]), dac_to_8bit(e[1]), dac_to_8bit(e[2]));
        ideal[i] = model.luminance[0] + (model.luminance[7] - model.luminance[0]) * y;
        shown[i] = model.luminance[levels[i]];
    }
    ideal = blur(ideal);
    shown = blur(shown);
    double sq = 0;
    for (int i = 0; i < window_pixels; ++i)
        sq += std::pow(cie_lightness(ideal[i]) - cie_lightness(shown[i]), 2);
    return std::sqrt(sq / window_pixels);
}

TEST(LcdTone, BundledPhotosComeCloseToTheIdeal) {
    const fs::path samples = test::source_dir() / "samples";
    double total = 0, classic_total = 0;
    int n = 0;
    for (const char* photo : {"astronaut.png", "chelsea.png", "coffee.png"}) {
        const double e = lcd_error(samples / photo, lcd());
        GreySettings classic;
        const double c = lcd_error(samples / photo, classic);
        std::printf("%-14s lcd %.3f L*, classic %.2f L*\n", photo, e, c);
        EXPECT_LE(e, 0.6) << photo;
        total += e;
        classic_total += c;
        ++n;
    }
    EXPECT_LE(total / n, 0.35);
    EXPECT_GE(classic_total / n, 3.0); // the evenly spaced greys are far off
}

} // namespace

// --- Through the real program ---

class LcdRuns : public testing::Test {
  protected:
    test::TempDir dir;
    test::RunResult run(std::vector<std::string> args) {
        test::RunOptions options;
        options.cwd = dir.path();
        return test::run_tintcrop(args, options);
    }
    Ti85Picture picture(const std::string& name) {
        Ti85Picture p;
        const auto bytes = test::read_file(dir / name);
        EXPECT_EQ(decode_85s(bytes.data(), bytes.size(), p).status, Ti85ReadStatus::ok) << name;
        return p;
    }
    std::string photo = (test::source_dir() / "samples" / "chelsea.png").string();
};

// A small picture in the middle: the window's edges are all surround, and
// all one level, for every dithering and tone.
TEST_F(LcdRuns, SurroundAroundASmallPictureIsOneLevel) {
    for (const char* tone : {"classic", "lcd"})
        for (const char* dither : {"none", "floyd-steinberg", "atkinson", "bayer"}) {
            SCOPED_TRACE(std::string(tone) + " " + dither);
            const auto r =
                run({"--keys", "enter", "--zoom", "0.1", "--tone", tone, "--dither", dither, photo, "S"});
            ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
            const Ti85Picture p = picture("S.85S");
            const std::uint8_t edge = p.levels[0];
            for (int c = 0; c < greys_width; ++c) {
                EXPECT_EQ(p.levels[c], edge) << "top " << c;
                EXPECT_EQ(p.levels[63 * greys_width + c], edge) << "bottom " << c;
            }
            for (int r = 0; r < greys_height; ++r) {
                EXPECT_EQ(p.levels[r * greys_width], edge) << "left " << r;
                EXPECT_EQ(p.levels[r * greys_width + 127], edge) << "right " << r;
            }
        }
}

// Every new setting set by key is printed and repeats the capture byte for
// byte, the preview too.
TEST_F(LcdRuns, KeysAndOptionsRepeatACapture) {
    const auto first =
        run({"--keys", "g t a l 8 . 8 - 0 enter", "--preview", "a.png", "--contrast", "1.09", photo, "A"});
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    // A photo starts in the LCD tone with the search; T leaves the dithering.
    EXPECT_NE(first.out.find("--tone classic --dither search --gamma 1.09 --auto-levels --lcd-gamma 1.19\n"),
              std::string::npos)
        << first.out;
    std::vector<std::string> again = test::repeat_arguments(first.out);
    again.insert(again.begin(), {"--keys", "enter", "--preview", "b.png"});
    again.insert(again.end(), {photo, "B", "A"});
    const auto second = run(again);
    ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
    EXPECT_EQ(test::read_file(dir / "A.85S"), test::read_file(dir / "B.85S"));
    EXPECT_EQ(test::read_file(dir / "a.png"), test::read_file(dir / "b.png"));
    // The repeat options name the tone only where it is not the picture's
    // own: the LCD's for a photo, the DOS conversion for a PCX file.
    const std::string pcx = (test::source_dir() / "samples" / "chelsea.pcx").string();
    const struct {
        std::vector<std::string> options;
        std::string picture, repeated;
    } cases[] = {
        {{}, photo, "--zoom 0.28445\n"},
        {{"--tone", "lcd", "--dither", "search"}, photo, "--zoom 0.28445\n"},
        {{"--tone", "lcd", "--dither", "floyd-steinberg"},
         photo,
         "--zoom 0.28445 --dither floyd-steinberg\n"},
        {{"--tone", "classic"}, photo, "--zoom 0.28445 --tone classic\n"},
        {{}, pcx, "--zoom 1\n"},
        {{"--tone", "lcd"}, pcx, "--zoom 1 --tone lcd\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        std::vector<std::string> args{"--keys", "enter"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {c.picture, "C" + std::to_string(n++), "C"});
        const auto r = run(args);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(c.repeated), std::string::npos) << r.out;
    }
    EXPECT_EQ(test::read_file(dir / "C0.85S"), test::read_file(dir / "C1.85S"));
    EXPECT_NE(test::read_file(dir / "C0.85S"), test::read_file(dir / "C2.85S"));
}

TEST_F(LcdRuns, BadValuesAreRefused) {
    const struct {
        std::vector<std::string> args;
        const char* reason;
    } cases[] = {
        {{"--tone", "linear"}, "--tone linear: not one of classic, lcd"},
        {{"--lcd-gamma", "0.2"}, "--lcd-gamma 0.2: not a number from 0.25 to 4"},
        {{"--lcd-gamma", "x"}, "--lcd-gamma x: not a number from 0.25 to 4"},
        {{"--look", "crt"}, "--look crt: not one of classic, lcd"},
        {{"--auto-levels=yes"}, "option --auto-levels takes no value"},
        {{"--chart", "chelsea.png"}, "--chart chelsea.png: give a file name ending in .85S"},
        {{"--chart", "X.85S", "pic.png"}, "--chart takes the .85S file and no picture"},
    };
    test::write_file(dir / "chelsea.png", std::string("not to be written over"));
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        if (args[0] != "--chart") args.push_back(photo);
        const auto r = run(args);
        EXPECT_EQ(r.exit_code, 255) << c.reason;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    EXPECT_EQ(test::read_file(dir / "chelsea.png").size(), 22u);
    const auto unwritable = run({"--chart", "no/such/folder/X.85S"});
    EXPECT_EQ(unwritable.exit_code, 4) << unwritable.out;
}

// The chart: a .85S that --show reads, each level's patch solid, each mix
// with its share of level 7; its LCD-look preview in the model's colours.
TEST_F(LcdRuns, ChartIsReadableAndWhatItSays) {
    ASSERT_EQ(run({"--chart", "CHART.85S"}).exit_code, 0);
    const Ti85Picture p = picture("CHART.85S");
    EXPECT_EQ(p.variable_name, "CHART");
    const ChartLevels expected = make_lcd_chart();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p.levels.begin()));
    for (int band = 0; band < 3; ++band) {
        const int top = band * chart_band_height;
        int light = 0, all = 0;
        for (int y = top; y < top + chart_mix_rows; ++y)
            for (int x = chart_label_width; x < chart_width; ++x, ++all) {
                const std::uint8_t v = p.levels[y * chart_width + x];
                ASSERT_TRUE(v == 0 || v == 7);
                light += v == 7;
            }
        EXPECT_DOUBLE_EQ(static_cast<double>(light) / all, chart_share(band));
        for (int k = 0; k < 8; ++k)
            for (int y = top + chart_mix_rows; y < top + chart_mix_rows + chart_solid_rows; ++y)
                for (int x = 0; x < chart_patch_width; ++x)
                    ASSERT_EQ(p.levels[y * chart_width + chart_label_width + k * chart_patch_width + x], k);
    }
    ASSERT_EQ(run({"--show", "CHART.85S", "--preview", "chart.png", "--look", "lcd"}).exit_code, 0);
    int width = 0, height = 0;
    const auto rgb = test::read_png(dir / "chart.png", 3, width, height);
    ASSERT_EQ(rgb.size(), std::size_t{chart_width * chart_height * 3});
    const LcdModel model = make_lcd_model();
    std::array<std::array<std::uint8_t, 3>, 8> seen{};
    for (int k = 0; k < 8; ++k) {
        const int at =
            ((chart_mix_rows + 2) * chart_width + chart_label_width + k * chart_patch_width + 2) * 3;
        seen[k] = {rgb[at], rgb[at + 1], rgb[at + 2]};
        EXPECT_EQ(seen[k], model.srgb[k]) << k;
    }
    expect_lcd_colours(seen, "preview");
}

// The grey view's caption: every setting whole, on lines that fit.
TEST(GreyViewCaption, ShowsEverySettingInFull) {
    ViewState state;
    EXPECT_EQ(grey_view_caption(state), std::vector<std::string>{"grey view"});
    state.greys = {-60, 1.09, 0.27, Dither::atkinson, Tone::lcd, 2.18, true};
    state.look = Look::classic;
    const std::vector<std::string> lines = grey_view_caption(state);
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 39u) << line;
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined,
              "--tone lcd --dither atkinson --brightness -60 --contrast 1.09 --gamma 0.27 --auto-levels "
              "--lcd-gamma 2.18 --look classic");
    EXPECT_LE(lines.size(), 4u);
}

// The caption names the options a repeat of this picture needs: a photo's
// own LCD tone and look go unsaid, the DOS tone T gives it does not.
TEST(GreyViewCaption, SaysThePictureDefaultsAsTheRepeatLineDoes) {
    struct Case {
        Tone picture, tone;
        Dither dither;
        Look look;
        std::vector<std::string> caption;
    };
    const Case cases[] = {
        {Tone::lcd, Tone::lcd, Dither::search, Look::lcd, {"grey view"}},
        {Tone::lcd,
         Tone::classic,
         Dither::search,
         Look::lcd,
         {"--tone classic --dither search", "--look lcd"}},
        {Tone::lcd, Tone::classic, Dither::none, Look::classic, {"--tone classic"}},
        {Tone::classic, Tone::lcd, Dither::none, Look::classic, {"--tone lcd --dither none --look classic"}},
        {Tone::classic, Tone::classic, Dither::none, Look::lcd, {"--look lcd"}},
    };
    for (const Case& c : cases) {
        ViewState state;
        state.picture_tone = c.picture;
        state.greys.tone = c.tone;
        state.greys.dither = c.dither;
        state.look = c.look;
        EXPECT_EQ(grey_view_caption(state), c.caption) << c.caption[0];
    }
}

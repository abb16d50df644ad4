// The searching dither on the bundled photos, captured from the photo as a
// run does: closer than Floyd-Steinberg on the LCD at every viewing
// distance, also against a model bent by the LCD gamma (where it must
// measure against the bent model, not the straight one); and on small
// fixtures, its promises: the surround kept, levels within 0..7, the same
// levels from a window converted in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "capture/capture.h"
#include "capture/framing_numbers.h"
#include "image/decode/decode_picture.h"
#include "image/greys/greys_linear.h"
#include "image/greys/lcd_model.h"
#include "image/greys/search_dither.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Levels = std::array<std::uint8_t, capture_pixels>;

std::vector<double> blurred(const std::vector<double>& in, double sigma) {
    const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
    std::vector<double> k(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) sum += k[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    std::vector<double> across(in.size()), out(in.size());
    for (int r = 0; r < greys_height; ++r)
        for (int c = 0; c < greys_width; ++c) {
            double a = 0;
            for (int i = -radius; i <= radius; ++i)
                a += k[i + radius] * in[r * greys_width + std::clamp(c + i, 0, greys_width - 1)];
            across[r * greys_width + c] = a / sum;
        }
    for (int r = 0; r < greys_height; ++r)
        for (int c = 0; c < greys_width; ++c) {
            double a = 0;
            for (int i = -radius; i <= radius; ++i)
                a += k[i + radius] * across[std::clamp(r + i, 0, greys_height - 1) * greys_width + c];
            out[r * greys_width + c] = a / sum;
        }
    return out;
}

// L* RMSE, after a blur of sigma, of the levels on a panel of LCD gamma
// `panel` against the window's light as the tone places it.
double lstar_error(const Levels& levels, const CapturedWindow& window, const GreySettings& s, double panel,
                   double sigma) {
    const LcdModel model = make_lcd_model(panel);
    const PixelTargets t = make_pixel_targets(s, window.rgb.data(), &window.surround);
    std::vector<double> got(capture_pixels), want(capture_pixels);
    for (int p = 0; p < capture_pixels; ++p) {
        got[p] = model.luminance[levels[p]];
        want[p] = model.luminance[0] + (model.luminance[7] - model.luminance[0]) * t.light[p];
    }
    got = blurred(got, sigma);
    want = blurred(want, sigma);
    double sq = 0;
    for (int p = 0; p < capture_pixels; ++p)
        sq += std::pow(cie_lightness(got[p]) - cie_lightness(want[p]), 2);
    return std::sqrt(sq / capture_pixels);
}

CapturedWindow photo_at_fill(const char* name) {
    Image image;
    Palette palette{};
    const fs::path path = test::source_dir() / "samples" / name;
    EXPECT_EQ(load_picture(image, palette, path.c_str()).status, PictureStatus::ok) << name;
    EXPECT_NE(image.photo, nullptr) << name;
    const PictureView view{image.photo_width, image.photo_height, nullptr, nullptr, image.photo};
    const Framing framing{static_cast<std::int32_t>(image.photo_width / 2),
                          static_cast<std::int32_t>(image.photo_height / 2),
                          fill_zoom(image.photo_width, image.photo_height)};
    return capture_window(view, framing, SurroundColour{});
}

GreySettings lcd(Dither d, double lcd_gamma = 1.0) {
    GreySettings s;
    s.tone = Tone::lcd;
    s.dither = d;
    s.lcd_gamma = lcd_gamma;
    return s;
}

TEST(SearchDither, CloserThanFloydSteinbergAtEveryDistance) {
    for (const char* name : {"astronaut.png", "chelsea.png", "coffee.png"}) {
        const CapturedWindow window = photo_at_fill(name);
        for (const double panel : {1.0, 2.2}) {
            const Levels fs = capture_levels(window, lcd(Dither::floyd_steinberg, panel));
            const Levels search = capture_levels(window, lcd(Dither::search, panel));
            for (const double sigma : {0.5, 1.0, 2.0}) {
                const double ratio =
                    lstar_error(search, window, lcd(Dither::search, panel), panel, sigma) /
                    lstar_error(fs, window, lcd(Dither::floyd_steinberg, panel), panel, sigma);
                EXPECT_LT(ratio, sigma == 1.0 ? 0.9 : 1.0)
                    << name << " LCD gamma " << panel << " sigma " << sigma;
            }
            if (panel == 1.0) continue;
            // Searched against the straight model instead, the bent panel shows it worse.
            const Levels straight = capture_levels(window, lcd(Dither::search, 1.0));
            EXPECT_LT(lstar_error(search, window, lcd(Dither::search, panel), panel, 1.0),
                      lstar_error(straight, window, lcd(Dither::search, panel), panel, 1.0))
                << name;
        }
    }
}

// A ramp with a solid bar down the middle, as a framing past the picture's edge leaves it.
TEST(SearchDither, KeepsFixedPixelsAndTheLevelRange) {
    SearchTargets target;
    SurroundMask fixed{};
    std::array<std::uint8_t, capture_pixels> levels{};
    for (int r = 0; r < greys_height; ++r)
        for (int c = 0; c < greys_width; ++c) {
            const int p = r * greys_width + c;
            target[p] = static_cast<std::uint16_t>(c * search_unit / (greys_width - 1));
            fixed[p] = c >= 60 && c < 68;
            levels[p] = fixed[p] ? 5 : static_cast<std::uint8_t>(c % 8);
        }
    std::array<std::int32_t, 8> lights{};
    for (int k = 0; k < 8; ++k) lights[k] = k * search_unit / 7;
    const auto start = levels;
    EXPECT_GE(search_levels(lights, target, &fixed, {levels.data(), greys_width}), 2);
    EXPECT_NE(levels, start);
    for (int p = 0; p < capture_pixels; ++p) {
        ASSERT_LE(levels[p], 7) << p;
        if (fixed[p]) {
            ASSERT_EQ(levels[p], 5) << p;
        }
    }
    // One pass allowed: one made, and the same first pass a longer search makes.
    auto once = start, twice = start;
    EXPECT_EQ(search_levels(lights, target, &fixed, {once.data(), greys_width}, 1), 1);
    EXPECT_NE(once, start);
    search_levels(lights, target, &fixed, {twice.data(), greys_width}, 2);
    EXPECT_NE(twice, once);
}

TEST(SearchDither, InPlaceGivesWhatACopyGives) {
    Palette p{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) p[i * 3 + c] = static_cast<std::uint8_t>((i * (c + 3)) % 64);
    std::vector<std::uint8_t> window(capture_pixels), copy(capture_pixels);
    for (int i = 0; i < capture_pixels; ++i)
        window[i] = static_cast<std::uint8_t>((i * 7 + i / 128 * 3) % 256);
    for (const Tone tone : {Tone::classic, Tone::lcd}) {
        GreySettings s = lcd(Dither::search);
        s.tone = tone;
        const GreyTables tables = make_grey_tables(s);
        std::vector<std::uint8_t> in_place = window;
        convert_to_greys(tables, p, {window.data(), greys_width}, {copy.data(), greys_width});
        convert_to_greys(tables, p, {in_place.data(), greys_width}, {in_place.data(), greys_width});
        EXPECT_EQ(in_place, copy) << tone_name(tone);
    }
}

} // namespace

// The pure capture against its two oracles: for palette pictures the
// screen's own scaled drawing (the window the framing view shows, and the
// surround it leaves), for sRGB pictures ImageMagick's box reduction in
// linear light and the photo's own pixels at zoom 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "capture/capture.h"
#include "capture/framing_read.h"
#include "image/greys/lcd_model.h"
#include "screen/scaled.h"
#include "screen/screen.h"
#include "test_support.h"
#include "ui/frame_drawing.h"

namespace {

// A picture whose every pixel tells where it came from.
struct IndexedPicture {
    std::uint32_t width, height;
    std::vector<std::uint8_t> indices;
    Palette palette{};
    IndexedPicture(std::uint32_t w, std::uint32_t h) : width(w), height(h), indices(std::size_t{w} * h) {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                indices[std::size_t{y} * w + x] = static_cast<std::uint8_t>((x * 7 + y * 13) % 251 + 1);
        for (int i = 0; i < 256; ++i) {
            palette[i * 3] = static_cast<std::uint8_t>(i % 64);
            palette[i * 3 + 1] = static_cast<std::uint8_t>((i * 5) % 64);
            palette[i * 3 + 2] = static_cast<std::uint8_t>((i * 11) % 64);
        }
    }
    PictureView view() const { return {width, height, indices.data(), &palette, nullptr}; }
};

// The window as the framing view draws it into a screen buffer, over
// surround index 0.
std::vector<std::uint8_t> drawn_window(const IndexedPicture& p, const Framing& f) {
    std::vector<std::uint8_t> screen(screen_bytes, 0);
    Image image;
    image.pixels = const_cast<std::uint8_t*>(p.indices.data());
    image.width = static_cast<std::uint16_t>(p.width);
    image.height = static_cast<std::uint16_t>(p.height);
    image.size = p.width * p.height;
    image.anchor_x = static_cast<std::int16_t>(f.anchor_x);
    image.anchor_y = static_cast<std::int16_t>(f.anchor_y);
    std::uint8_t* const kept = draw_target;
    draw_target = screen.data();
    draw_image_scaled(image, view_point_x, view_point_y, f.zoom, f.zoom);
    draw_target = kept;
    image.pixels = nullptr; // not ours
    std::vector<std::uint8_t> window;
    for (int r = 0; r < capture_rows; ++r)
        for (int c = 0; c < capture_columns; ++c)
            window.push_back(screen[(capture_rect.top + r) * screen_width + capture_rect.left + c]);
    return window;
}

TEST(Capture, PaletteWindowIsWhatTheViewDraws) {
    struct Case {
        std::uint32_t w, h;
        Framing f;
    } cases[] = {
        {320, 200, {160, 100, 0x10000}},  // zoom 1, centred
        {320, 200, {0, 0, 0x10000}},      // a corner on the centre: surround on two sides
        {300, 180, {150, 90, 0x4000}},    // zoomed out, the whole picture and surround around it
        {100, 60, {50, 30, 0x2A3F1}},     // zoomed in, fractional, odd low bits
        {120, 90, {-40, 200, 0x13579}},   // anchor outside the picture
        {4000, 30, {3990, 15, 0x10003}},  // wider than the reciprocal's reach: the end cut
        {2200, 900, {2150, 880, 0xFFE1}}, // the same, both axes
        {255, 255, {127, 127, 0x40F00}},  // the largest zooms
        {1, 1, {0, 0, 0x1000}},           // one pixel
        {64, 64, {32, 32, 31}},           // too small to draw: all surround
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " at " << k.f.anchor_x << "," << k.f.anchor_y
                                        << " zoom " << k.f.zoom);
        const IndexedPicture picture(k.w, k.h);
        const std::vector<std::uint8_t> drawn = drawn_window(picture, k.f);
        const CapturedWindow got = capture_window(picture.view(), k.f, SurroundColour{0, {}});
        EXPECT_TRUE(got.indexed);
        int mismatches = 0;
        for (int p = 0; p < capture_pixels; ++p) {
            // Index 0 is never a picture colour here, so it marks the surround.
            mismatches += got.indices[p] != drawn[p];
            mismatches += got.surround[p] != (drawn[p] == 0);
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(Capture, PaletteLevelsAreTheGreyConversionOfTheDrawnWindow) {
    const IndexedPicture picture(200, 150);
    const Framing framing{60, 140, 0xC000}; // surround below and left
    const CapturedWindow window = capture_window(picture.view(), framing, SurroundColour{0, {}});
    const std::vector<std::uint8_t> drawn = drawn_window(picture, framing);
    for (Tone tone : {Tone::classic, Tone::lcd})
        for (Dither dither : {Dither::none, Dither::floyd_steinberg, Dither::atkinson, Dither::bayer})
            for (bool auto_levels : {false, true}) {
                GreySettings s;
                s.tone = tone;
                s.dither = dither;
                s.auto_levels = auto_levels;
                s.gamma = 1.3;
                std::array<std::uint8_t, capture_pixels> expected{};
                convert_to_greys(make_grey_tables(s), picture.palette, {drawn.data(), capture_columns},
                                 {expected.data(), capture_columns}, &window.surround);
                EXPECT_EQ(capture_levels(window, s), expected)
                    << tone_name(tone) << " " << dither_name(dither);
            }
}

// sRGB pictures.
struct RgbPicture {
    std::uint32_t width, height;
    std::vector<std::uint8_t> rgb;
    PictureView view() const { return {width, height, nullptr, nullptr, rgb.data()}; }
};

RgbPicture noisy_picture(std::uint32_t w, std::uint32_t h) {
    RgbPicture p{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 3)};
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < p.rgb.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Edges and noise together: what point sampling aliases.
        const std::size_t x = (i / 3) % w;
        p.rgb[i] = static_cast<std::uint8_t>(((x / 3) % 2 ? 200 : 40) + (seed >> 27));
    }
    return p;
}

TEST(Capture, PhotoAtZoomOneIsItsOwnPixels) {
    const RgbPicture picture = noisy_picture(4000, 3000);
    const Framing framing{1234, 2345, 0x10000};
    const CapturedWindow window = capture_window(picture.view(), framing, SurroundColour{});
    EXPECT_FALSE(window.indexed);
    for (int r = 0; r < capture_rows; ++r)
        for (int c = 0; c < capture_columns; ++c)
            for (int k = 0; k < 3; ++k) {
                const std::size_t at = (std::size_t{2345} + r - 32) * 4000 + 1234 + c - 64;
                ASSERT_EQ(window.rgb[3 * (r * capture_columns + c) + k], picture.rgb[3 * at + k]);
            }
    EXPECT_EQ(std::accumulate(window.surround.begin(), window.surround.end(), 0), 0);
}

TEST(Capture, PhotoReducedIsTheLinearBoxAverageImageMagickGives) {
    if (!test::have_program("convert")) GTEST_SKIP() << "ImageMagick not installed";
    // 512x256 at zoom 1/4: each window pixel is exactly a 4x4 block.
    const RgbPicture picture = noisy_picture(512, 256);
    const test::TempDir dir;
    {
        std::FILE* f = std::fopen((dir / "in.ppm").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "P6\n512 256\n255\n");
        std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), f);
        std::fclose(f);
    }
    const test::RunResult magick = test::run(
        "convert", {"convert", (dir / "in.ppm").string(), "-colorspace", "RGB", "-filter", "box", "-resize",
                    "128x64!", "-colorspace", "sRGB", "-depth", "8", (dir / "out.png").string()});
    ASSERT_EQ(magick.exit_code, 0) << magick.err;
    int w = 0, h = 0;
    const std::vector<std::uint8_t> expected = test::read_png(dir / "out.png", 3, w, h);
    ASSERT_EQ(w, 128);
    ASSERT_EQ(h, 64);
    const CapturedWindow window = capture_window(picture.view(), Framing{256, 128, 0x4000}, SurroundColour{});
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(int{window.rgb[i]} - int{expected[i]}));
    EXPECT_LE(worst, 1); // rounding of the two encoders
}

TEST(Capture, PhotoSurroundIsWhereTheWindowCoversNoneOfTheFile) {
    // Placed in the file's own pixels: a window pixel is surround exactly
    // when its part of the file lies outside the picture on either axis,
    // whatever size the photo was decoded at.
    RgbPicture picture{90, 50, std::vector<std::uint8_t>(90 * 50 * 3, 0)};
    RgbPicture half{45, 25, std::vector<std::uint8_t>(45 * 25 * 3, 0)};
    PictureView decoded = half.view();
    decoded.file_width = 90, decoded.file_height = 50, decoded.scale_x = decoded.scale_y = 0.5;
    for (const Framing f : {Framing{10, 45, 0x8000}, Framing{80, 5, 0x3000}, Framing{45, 25, 0x1D000}}) {
        const SurroundColour surround{0, {12, 34, 56}};
        const CapturedWindow rgb = capture_window(picture.view(), f, surround);
        EXPECT_EQ(rgb.surround, capture_window(decoded, f, surround).surround);
        for (int p = 0; p < capture_pixels; ++p) {
            const WindowCover x = window_cover(f.anchor_x, f.zoom, capture_centre_x, p % capture_columns);
            const WindowCover y = window_cover(f.anchor_y, f.zoom, capture_centre_y, p / capture_columns);
            const bool outside = !(x.hi > 0 && x.lo < 90 && y.hi > 0 && y.lo < 50);
            ASSERT_EQ(rgb.surround[p], outside) << p;
            ASSERT_EQ(rgb.rgb[3 * p], outside ? 12 : 0) << p;
        }
    }
}

TEST(Capture, PhotoLevelsMatchThePaletteTwinAtTheLcdTone) {
    // An sRGB window of exactly the palette's colours has the same light
    // per pixel, so every dither and auto-levels give the same levels.
    const IndexedPicture twin(160, 90);
    RgbPicture picture{160, 90, std::vector<std::uint8_t>(160 * 90 * 3)};
    for (std::size_t p = 0; p < twin.indices.size(); ++p)
        for (int k = 0; k < 3; ++k)
            picture.rgb[3 * p + k] = dac_to_8bit(twin.palette[twin.indices[p] * 3 + k]);
    const Framing framing{20, 20, 0x10000};
    const SurroundColour surround{
        0, {dac_to_8bit(twin.palette[0]), dac_to_8bit(twin.palette[1]), dac_to_8bit(twin.palette[2])}};
    const CapturedWindow from_rgb = capture_window(picture.view(), framing, surround);
    const CapturedWindow from_indices = capture_window(twin.view(), framing, surround);
    for (Dither dither : {Dither::none, Dither::floyd_steinberg, Dither::atkinson, Dither::bayer})
        for (bool auto_levels : {false, true}) {
            GreySettings s;
            s.tone = Tone::lcd;
            s.dither = dither;
            s.auto_levels = auto_levels;
            s.contrast = 1.4;
            EXPECT_EQ(capture_levels(from_rgb, s), capture_levels(from_indices, s)) << dither_name(dither);
        }
}

} // namespace

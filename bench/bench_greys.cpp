// The grey conversion of the 128x64 window, alone for each dither mode and
// as part of a headless view pass. The grey view runs it every frame: a pass
// with Floyd-Steinberg should cost at most twice a colour pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/greys/greys.h"
#include "image/image.h"
#include "platform/headless.h"
#include "screen/font.h"
#include "screen/screen.h"
#include "ui/frame_drawing.h"

namespace {

// The machine is shared: the least time of the repetitions is the figure to
// compare (run with --benchmark_repetitions=20).
double least(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
#define GREY_BENCHMARK(name) BENCHMARK(name)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", least)

Palette test_palette() {
    Palette palette;
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>((i * 37) % 64);
    return palette;
}

// A photo-like window: every palette index, in no regular order.
struct Window {
    std::array<std::uint8_t, greys_width * greys_height> indices;
    std::array<std::uint8_t, greys_width * greys_height> levels;
    Window() {
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<std::uint8_t>(i * 13 + i / 7);
    }
};

void convert(benchmark::State& state, const GreySettings& settings) {
    const Palette palette = test_palette();
    const GreyTables tables = make_grey_tables(settings);
    Window w;
    for (auto _ : state) {
        convert_to_greys(tables, palette, {w.indices.data(), greys_width}, {w.levels.data(), greys_width});
        benchmark::DoNotOptimize(w.levels);
    }
}

void BM_GreysNone(benchmark::State& state) { convert(state, {}); }
GREY_BENCHMARK(BM_GreysNone);

void BM_GreysFloydSteinberg(benchmark::State& state) {
    convert(state, {0, 1.0, 1.0, Dither::floyd_steinberg});
}
GREY_BENCHMARK(BM_GreysFloydSteinberg);

void BM_GreysAtkinson(benchmark::State& state) { convert(state, {0, 1.0, 1.0, Dither::atkinson}); }
GREY_BENCHMARK(BM_GreysAtkinson);

void BM_GreysBayer(benchmark::State& state) { convert(state, {0, 1.0, 1.0, Dither::bayer}); }
GREY_BENCHMARK(BM_GreysBayer);

// The LCD tone works in floating point, for any spacing of the levels.
void BM_GreysLcdFloydSteinberg(benchmark::State& state) {
    GreySettings s;
    s.tone = Tone::lcd;
    s.dither = Dither::floyd_steinberg;
    convert(state, s);
}
GREY_BENCHMARK(BM_GreysLcdFloydSteinberg);

void BM_GreysLcdAutoLevelsGamma(benchmark::State& state) {
    GreySettings s;
    s.tone = Tone::lcd;
    s.dither = Dither::floyd_steinberg;
    s.auto_levels = true;
    s.lcd_gamma = 2.2;
    convert(state, s);
}
GREY_BENCHMARK(BM_GreysLcdAutoLevelsGamma);

// Once per change of the settings (a tone key), not per frame.
void BM_GreyTablesWithGamma(benchmark::State& state) {
    const GreySettings settings{8, 1.3, 1.41, Dither::floyd_steinberg};
    for (auto _ : state) benchmark::DoNotOptimize(make_grey_tables(settings));
}
GREY_BENCHMARK(BM_GreyTablesWithGamma);

// The colour view pass of bench_present, and the same pass with the window
// turned to greys in place before it is shown.
class Headless {
  public:
    Headless() {
        set_platform(&display_);
        display_.open_display();
        open_screen_buffer();
        load_rom_fonts();
        image_.width = 320;
        image_.height = 200;
        image_.size = 64000;
        image_.pixels = static_cast<std::uint8_t*>(std::malloc(image_.size));
        for (std::size_t i = 0; i < image_.size; ++i) image_.pixels[i] = static_cast<std::uint8_t>(i * 13);
        image_.anchor_x = 160;
        image_.anchor_y = 100;
    }
    ~Headless() {
        close_screen_buffer();
        set_platform(nullptr);
    }
    const Image& image() const { return image_; }

  private:
    HeadlessPlatform display_;
    Image image_;
};

const ViewState start_view = [] {
    ViewState s;
    s.darkest = s.surround = 0;
    s.brightest = 255;
    return s;
}();

void BM_ColourViewPassHeadless(benchmark::State& state) {
    Headless h;
    for (auto _ : state) {
        draw_view_frame(h.image(), start_view);
        present_screen();
    }
}
GREY_BENCHMARK(BM_ColourViewPassHeadless);

// The view's own grey pass: the frame drawn, the window converted, the rest
// as the preview shows it, then shown. `memo` off: the picture moves every
// frame (panning, zooming), so nothing of the last conversion can be reused.
void grey_pass(benchmark::State& state, Dither dither, bool standing_still = false) {
    Headless h;
    const Palette palette = test_palette();
    ViewState view = start_view;
    view.greys.dither = dither;
    view.grey_tables = make_grey_tables(view.greys);
    static WindowMemo memo;
    for (auto _ : state) {
        if (!standing_still) memo.valid = false;
        draw_grey_view_frame(h.image(), palette, view, memo, PreviewInks{});
        present_screen();
    }
}

// The view standing still: the window, palette and settings of the last pass.
void BM_GreyViewPassFloydSteinbergUnchangedHeadless(benchmark::State& state) {
    grey_pass(state, Dither::floyd_steinberg, true);
}
GREY_BENCHMARK(BM_GreyViewPassFloydSteinbergUnchangedHeadless);

void BM_GreyViewPassNoneHeadless(benchmark::State& state) { grey_pass(state, Dither::none); }
GREY_BENCHMARK(BM_GreyViewPassNoneHeadless);

void BM_GreyViewPassFloydSteinbergHeadless(benchmark::State& state) {
    grey_pass(state, Dither::floyd_steinberg);
}
GREY_BENCHMARK(BM_GreyViewPassFloydSteinbergHeadless);

} // namespace

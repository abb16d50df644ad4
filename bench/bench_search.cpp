// The searching dither against Floyd-Steinberg, both in the LCD tone, on
// the bundled photos framed whole and at fill: the L* RMSE of each (the
// levels as the LCD model shows them against the photo's window laid on
// the panel's range, both blurred, as bench_capture measures it) at blurs
// of sigma 0.5, 1 and 2 px, and the ratio of the search's to
// Floyd-Steinberg's. Targets: mean ratio at most 0.9 at sigma 1 and at most
// 1.0 at sigma 0.5 and 2. Also with --lcd-gamma 2.2, where the search
// measures against the bent model. The time is one conversion of a window
// each way (the capture itself left out).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "blurred.h"
#include "capture/capture.h"
#include "capture/framing_numbers.h"
#include "image/decode/decode_picture.h"
#include "image/greys/greys_linear.h"
#include "image/greys/lcd_model.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Levels = std::array<std::uint8_t, capture_pixels>;

Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The levels on the panel (the model bent by `lcd_gamma`) against the
// window's light as the tone places it, in L* after the blur.
double lstar_error(const Levels& levels, const CapturedWindow& window, const GreySettings& s, double sigma) {
    const LcdModel model = make_lcd_model(s.lcd_gamma);
    const double lit = model.luminance[0], unlit = model.luminance[7];
    const PixelTargets t = make_pixel_targets(s, window.rgb.data(), &window.surround);
    Plane got(capture_pixels), want(capture_pixels);
    for (int p = 0; p < capture_pixels; ++p) {
        got[p] = model.luminance[levels[p]];
        want[p] = lit + (unlit - lit) * t.light[p];
    }
    got = blurred(got, sigma);
    want = blurred(want, sigma);
    double sum = 0;
    for (int p = 0; p < capture_pixels; ++p) {
        const double d = cie_lightness(got[p]) - cie_lightness(want[p]);
        sum += d * d;
    }
    return std::sqrt(sum / capture_pixels);
}

struct Case {
    std::string name;
    CapturedWindow window;
};

std::vector<Case> photo_cases() {
    std::vector<Case> cases;
    for (const char* name : {"astronaut.png", "chelsea.png", "coffee.png"}) {
        const Bytes file = read_all(std::string(TINTCROP_SOURCE_DIR) + "/samples/" + name);
        Image image;
        Palette palette{};
        load_picture_memory(image, palette, file.data(), file.size());
        if (!image.photo) continue;
        const PictureView view{image.photo_width, image.photo_height, nullptr, nullptr, image.photo};
        const auto centre_x = static_cast<std::int32_t>(image.photo_width / 2);
        const auto centre_y = static_cast<std::int32_t>(image.photo_height / 2);
        for (const bool fill : {false, true}) {
            const Fixed16 zoom = fill ? fill_zoom(image.photo_width, image.photo_height)
                                      : fit_zoom(image.photo_width, image.photo_height);
            cases.push_back({std::string(name) + (fill ? " at fill" : " whole"),
                             capture_window(view, {centre_x, centre_y, zoom}, SurroundColour{})});
        }
    }
    return cases;
}

GreySettings lcd(Dither dither, double lcd_gamma = 1.0) {
    GreySettings s;
    s.tone = Tone::lcd;
    s.dither = dither;
    s.lcd_gamma = lcd_gamma;
    return s;
}

constexpr double sigmas[] = {0.5, 1, 2};

void compare(benchmark::State& state, double lcd_gamma) {
    const std::vector<Case> cases = photo_cases();
    const GreySettings fs = lcd(Dither::floyd_steinberg, lcd_gamma), search = lcd(Dither::search, lcd_gamma);
    double sum[3] = {}, worst[3] = {};
    std::fprintf(stderr, "lcd gamma %.1f: L* error, Floyd-Steinberg -> search (ratio) at sigma 0.5, 1, 2\n",
                 lcd_gamma);
    for (const Case& c : cases) {
        const Levels a = capture_levels(c.window, fs), b = capture_levels(c.window, search);
        std::fprintf(stderr, "  %-22s", c.name.c_str());
        for (int i = 0; i < 3; ++i) {
            const double ea = lstar_error(a, c.window, fs, sigmas[i]);
            const double eb = lstar_error(b, c.window, search, sigmas[i]);
            const double ratio = eb / ea;
            sum[i] += ratio;
            worst[i] = std::max(worst[i], ratio);
            std::fprintf(stderr, "  %.3f -> %.3f (%.3f)", ea, eb, ratio);
        }
        std::fprintf(stderr, "\n");
    }
    const double count = static_cast<double>(cases.size());
    std::fprintf(stderr, "  mean ratio %.3f, %.3f, %.3f; worst %.3f, %.3f, %.3f\n", sum[0] / count,
                 sum[1] / count, sum[2] / count, worst[0], worst[1], worst[2]);
    for (auto _ : state) benchmark::DoNotOptimize(capture_levels(cases[0].window, search));
    state.counters["mean_ratio_s05"] = sum[0] / count;
    state.counters["mean_ratio_s1"] = sum[1] / count;
    state.counters["mean_ratio_s2"] = sum[2] / count;
    state.counters["worst_ratio_s1"] = worst[1];
}

void BM_SearchAgainstFloydSteinberg(benchmark::State& state) { compare(state, 1.0); }
BENCHMARK(BM_SearchAgainstFloydSteinberg)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_SearchAgainstFloydSteinbergBent(benchmark::State& state) { compare(state, 2.2); }
BENCHMARK(BM_SearchAgainstFloydSteinbergBent)->Unit(benchmark::kMillisecond)->Iterations(50);

// One window's conversion each way, from the photo's window at fill.
void convert_only(benchmark::State& state, Dither dither) {
    const std::vector<Case> cases = photo_cases();
    const GreySettings s = lcd(dither);
    for (auto _ : state) benchmark::DoNotOptimize(capture_levels(cases[1].window, s));
}
void BM_ConvertFloydSteinberg(benchmark::State& state) { convert_only(state, Dither::floyd_steinberg); }
BENCHMARK(BM_ConvertFloydSteinberg)->Unit(benchmark::kMillisecond);
void BM_ConvertSearch(benchmark::State& state) { convert_only(state, Dither::search); }
BENCHMARK(BM_ConvertSearch)->Unit(benchmark::kMillisecond);

} // namespace

// What the framing view's additions cost: working out the fit zoom (on a
// keypress, and at most once a frame while F is held), what a pass adds for
// the title and the keys list's press detection, and the one check at a
// capture of whether the surround shows.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "keyboard/keyboard.h"
#include "ui/frame_drawing.h"
#include "ui/framing_view.h"

namespace {

struct Picture {
    Image image;
    Picture(int w, int h) {
        image.pixels = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(w) * h));
        std::memset(image.pixels, 1, static_cast<std::size_t>(w) * h);
        image.size = static_cast<std::uint32_t>(w * h);
        image.width = static_cast<std::uint16_t>(w);
        image.height = static_cast<std::uint16_t>(h);
        image.anchor_x = static_cast<std::int16_t>(w / 2);
        image.anchor_y = static_cast<std::int16_t>(h / 2);
    }
};

// 320x200 needs only the search; 10x17 also steps down 7,710 zooms, the
// most of any size tried.
void BM_FitZoom(benchmark::State& state) {
    Picture picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(fit_zoom(picture.image));
}
BENCHMARK(BM_FitZoom)->Args({320, 200})->Args({128, 64})->Args({10, 17})->Args({33, 10});

// One pass's keys with nothing held, and the title it offers.
void BM_PassKeysAndTitle(benchmark::State& state) {
    Picture picture(320, 200);
    ViewState view;
    FlowOptions options;
    options.picture_path = "samples/logo.pcx";
    key_table.fill(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(apply_held_keys(picture.image, view));
        benchmark::DoNotOptimize(view_title(picture.image, view, options));
    }
}
BENCHMARK(BM_PassKeysAndTitle);

void BM_SurroundInWindow(benchmark::State& state) {
    Picture picture(320, 200);
    ViewState view;
    for (auto _ : state) benchmark::DoNotOptimize(surround_in_window(picture.image, view));
}
BENCHMARK(BM_SurroundInWindow);

} // namespace

// The scaled picture beside SDL's own nearest-neighbour stretch doing the
// same work: a 320x200 picture anchored at its centre on (161,101), the part
// of it that shows stretched over the screen area it covers. A plain clear
// and copy of one frame gives the floor. And the text a frame of the view
// draws: its captions, and a screenful of the 8x8 font as the key list is.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/scoped_value.h"
#include "image/image.h"
#include "screen/font.h"
#include "screen/scaled.h"
#include "screen/screen.h"

namespace {

constexpr int picture_width = 320;
constexpr int picture_height = 200;

// The picture, with noise so that no run of equal bytes helps either side.
struct Picture {
    Image image;
    Picture() {
        image.pixels = static_cast<std::uint8_t*>(std::malloc(picture_width * picture_height));
        image.size = picture_width * picture_height;
        image.width = picture_width;
        image.height = picture_height;
        image.anchor_x = picture_width / 2;
        image.anchor_y = picture_height / 2;
        std::mt19937 rng(7);
        for (std::uint32_t i = 0; i < image.size; ++i) image.pixels[i] = static_cast<std::uint8_t>(rng());
    }
};

Picture& picture() {
    static Picture p;
    return p;
}

// The screen area the picture covers at a zoom and the picture part shown
// there, from the same closed form the drawing follows.
struct Areas {
    SDL_Rect source, dest;
};

Areas areas_for(Fixed16 zoom) {
    const std::int64_t rx = (2097152 / (zoom >> 5)) << 6;
    const std::int64_t left = 161 - ((std::int64_t(zoom) * (picture_width / 2)) >> 16);
    const std::int64_t top = 101 - ((std::int64_t(zoom) * (picture_height / 2)) >> 16);
    const std::int64_t right = left + ((std::int64_t(zoom) * picture_width) >> 16);
    const std::int64_t bottom = top + ((std::int64_t(zoom) * picture_height) >> 16);
    const int x0 = int(std::max<std::int64_t>(left, 0)), x1 = int(std::min<std::int64_t>(right, 320));
    const int y0 = int(std::max<std::int64_t>(top, 0)), y1 = int(std::min<std::int64_t>(bottom, 200));
    const int c0 = int(((x0 - left) * rx) >> 16), c1 = int(((x1 - 1 - left) * rx) >> 16);
    const int l0 = int(((y0 - top) * rx) >> 16), l1 = int(((y1 - 1 - top) * rx) >> 16);
    return {{c0, l0, std::min(c1, picture_width - 1) - c0 + 1, std::min(l1, picture_height - 1) - l0 + 1},
            {x0, y0, x1 - x0, y1 - y0}};
}

void BM_DrawImageScaled(benchmark::State& state) {
    const auto zoom = static_cast<Fixed16>(state.range(0));
    std::vector<std::uint8_t> screen(screen_bytes, 0);
    const ScopedValue<std::uint8_t*> target(draw_target, screen.data());
    const Image& image = picture().image;
    for (auto _ : state) {
        draw_image_scaled(image, 161, 101, zoom, zoom);
        benchmark::DoNotOptimize(screen.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = areas_for(zoom).dest.w * areas_for(zoom).dest.h;
}

void BM_SdlSoftStretch(benchmark::State& state) {
    const auto zoom = static_cast<Fixed16>(state.range(0));
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormat(0, picture_width, picture_height, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Surface* dest =
        SDL_CreateRGBSurfaceWithFormat(0, screen_width, screen_height, 8, SDL_PIXELFORMAT_INDEX8);
    if (source == nullptr || dest == nullptr) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const Image& image = picture().image;
    for (int y = 0; y < picture_height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(source->pixels) + y * source->pitch,
                    image.pixels + y * picture_width, picture_width);
    Areas a = areas_for(zoom);
    for (auto _ : state) {
        SDL_Rect from = a.source, to = a.dest; // SDL may adjust them
        if (SDL_SoftStretch(source, &from, dest, &to) != 0) {
            state.SkipWithError(SDL_GetError());
            break;
        }
        benchmark::DoNotOptimize(dest->pixels);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = a.dest.w * a.dest.h;
    SDL_FreeSurface(source);
    SDL_FreeSurface(dest);
}

// One frame's clear and copy: the least any pass over the screen costs.
void BM_ClearAndCopyFrame(benchmark::State& state) {
    std::vector<std::uint8_t> frame(screen_bytes), display(screen_bytes);
    for (auto _ : state) {
        std::memset(frame.data(), 0x20, screen_bytes);
        benchmark::ClobberMemory();
        std::memcpy(display.data(), frame.data(), screen_bytes);
        benchmark::DoNotOptimize(display.data());
        benchmark::ClobberMemory();
    }
}

// The view's three captions, then (with the argument 1) 16 lines of 39
// characters of the 8x8 font.
void BM_DrawText(benchmark::State& state) {
    load_rom_fonts();
    std::vector<std::uint8_t> frame(screen_bytes, 0x20);
    const ScopedValue<std::uint8_t*> target(draw_target, frame.data());
    const std::string line(39, 'W');
    for (auto _ : state) {
        draw_text(109, 137, "TINTCROP v1.2", 1, font_8x16);
        draw_text(108, 136, "TINTCROP v1.2", 15, font_8x16);
        draw_text(72, 155, "Press Enter to Capture", 15, font_8x8);
        if (state.range(0) == 1)
            for (int y = 1; y < 129; y += 8)
                draw_text(4, static_cast<std::int16_t>(y), line.c_str(), 15, font_8x8);
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}

// 1/16, 1.0, 1.02734375 and 4.0.
void zooms(benchmark::internal::Benchmark* b) {
    for (long zoom : {0x1000L, 0x10000L, 0x10700L, 0x40000L}) b->Arg(zoom);
}

} // namespace

BENCHMARK(BM_DrawImageScaled)->Apply(zooms);
BENCHMARK(BM_SdlSoftStretch)->Apply(zooms);
BENCHMARK(BM_ClearAndCopyFrame);
BENCHMARK(BM_DrawText)->Arg(0)->Arg(1);

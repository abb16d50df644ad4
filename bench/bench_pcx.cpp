// Loading the largest picture the program takes (65,535 pixels), from memory
// and from a file on disk.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/support/pcx_fixture.h"
#include "image/pcx.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// 255 x 257: flat areas and gradients (runs of many lengths) with a noisy
// band of single pixels, about what a scanned or dithered picture gives.
Bytes typical_picture() {
    // 255 * 257 is exactly 65,535, so the picture sits right at the size limit.
    const int w = 255, h = 257;
    Bytes px(static_cast<std::size_t>(w * h));
    unsigned seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t v;
            if (x < 80) {
                // The value depends on the row alone, so row 100 starts with 80 pixels of 25. A
                // PCX run holds at most 63, so that stretch takes two runs, 63 and 17.
                v = static_cast<std::uint8_t>(y / 4);
            } else if (x < 170) {
                // x / 3 gives steps three pixels wide, and the cast wraps past 255: x = 120, y =
                // 32 gives 280 + 2 = 282, stored as 26.
                v = static_cast<std::uint8_t>((x / 3) * 7 + y / 16);
            } else {
                // The fixed seed gives the same file on every run, and it carries on from row to
                // row so that rows differ. The value comes from bits 16 to 23 because the low bits
                // of such a generator repeat after a short period.
                seed = seed * 1103515245u + 12345u;
                v = static_cast<std::uint8_t>(seed >> 16);
            }
            px[static_cast<std::size_t>(y * w + x)] = v;
        }
    }
    return test::make_pcx(w, h, px, test::pcx_test_palette());
}

// Every pixel a value of 0xC0 or above, so each takes a two-byte run.
Bytes worst_picture() {
    const int w = 255, h = 257;
    Bytes px(static_cast<std::size_t>(w * h));
    // Values alternate 0xC0, 0xC1, so no two neighbours can share a run. The odd width keeps this
    // up across row ends: pixel 254 is 0xC0 and pixel 255, the next row's first, is 0xC1.
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(0xC0 | (i & 1));
    return test::make_pcx(w, h, px, test::pcx_test_palette());
}

void from_memory(benchmark::State& state, const Bytes& file) {
    Palette palette{};
    for (auto _ : state) {
        // A new Image each round, so its construction and destruction are part of the measured
        // time.
        Image image;
        if (load_pcx_memory(image, file.data(), file.size(), PaletteMode::read, palette) != LoadStatus::ok) {
            state.SkipWithError("load failed");
            // SkipWithError does not leave the loop by itself, hence the break.
            break;
        }
        benchmark::DoNotOptimize(image.pixels);
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
}

// file_size is only reported as a counter; the load does not use it.
void load_path(benchmark::State& state, const std::string& path, std::size_t file_size) {
    Palette palette{};
    for (auto _ : state) {
        Image image;
        if (load_pcx(image, path.c_str(), PaletteMode::read, palette) != LoadStatus::ok) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(image.pixels);
    }
    state.counters["file_bytes"] = static_cast<double>(file_size);
}

void from_file(benchmark::State& state, const Bytes& file) {
    // The process id in the name keeps benchmarks running at the same time from overwriting each
    // other's file.
    const std::string path = "/tmp/bench_pcx_" + std::to_string(::getpid()) + ".pcx";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size()) {
        state.SkipWithError("cannot write the picture");
        if (f) std::fclose(f);
        return;
    }
    // Closing flushes the buffered bytes, so it has to come before the load opens the same path.
    std::fclose(f);
    load_path(state, path, file.size());
    // Reached after a failed load too, since load_path breaks out of its loop and returns.
    std::remove(path.c_str());
}

// The bundled 320 x 200 sample, a real dithered picture.
void BM_load_sample_file(benchmark::State& s) {
    load_path(s, std::string(TINTCROP_SOURCE_DIR) + "/samples/logo.pcx", 14375);
}
// The picture is built as an argument, before the timed loop starts, so making it is not measured.
void BM_load_typical_memory(benchmark::State& s) { from_memory(s, typical_picture()); }
void BM_load_typical_file(benchmark::State& s) { from_file(s, typical_picture()); }
void BM_load_worst_memory(benchmark::State& s) { from_memory(s, worst_picture()); }
void BM_load_worst_file(benchmark::State& s) { from_file(s, worst_picture()); }

BENCHMARK(BM_load_sample_file)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_load_typical_memory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_load_typical_file)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_load_worst_memory)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_load_worst_file)->Unit(benchmark::kMicrosecond);

} // namespace

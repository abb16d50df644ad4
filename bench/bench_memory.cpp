// Memory over many loads in one process: the bundled photos and one small
// file of every kind the loader reads (the picture fuzzer's seeds: PNG,
// JPEG, GIF, BMP, WebP, TIFF, HEIC, AVIF, PCX, refused ones too) and the
// damaged files the fuzzer found, loaded 1,000 times over. Reports
// the resident size before the first round, after round 10 (the libraries'
// one-time set-up done), at the middle and at the end, in MB; a loader that
// leaves anything behind shows as a climb from the tenth round on.
//
// Target: the end no more than 10 MB above round 10.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/decode/decode_picture.h"
#include "image/decode/private/decode_parts.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

double resident_mb() {
    long pages_total = 0, pages_resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages_total, &pages_resident) != 2) pages_resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(pages_resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

std::vector<Bytes> pictures() {
    std::vector<fs::path> paths;
    const fs::path source = TINTCROP_SOURCE_DIR;
    for (const fs::path& dir :
         {source / "samples", source / "fuzz/corpus/picture", source / "fuzz/crashes/picture"})
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().extension() != ".md" &&
                entry.path().filename().string()[0] != '.')
                paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::vector<Bytes> all;
    for (const fs::path& p : paths) {
        std::ifstream in(p, std::ios::binary);
        all.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

void BM_ResidentOver1000Rounds(benchmark::State& state) {
    set_quantizer_threads(1);
    const std::vector<Bytes> all = pictures();
    // TINTCROP_BENCH_ROUNDS shortens a trial run; the figures are for 1,000.
    const char* asked = std::getenv("TINTCROP_BENCH_ROUNDS");
    const int rounds = asked && std::atoi(asked) >= 20 ? std::atoi(asked) : 1000;
    for (auto _ : state) {
        const double start = resident_mb();
        double warm = 0, middle = 0, peak = 0;
        long loaded = 0;
        for (int round = 1; round <= rounds; ++round) {
            for (const Bytes& bytes : all) {
                Image image;
                Palette palette{};
                const PictureResult r = load_picture_memory(image, palette, bytes.data(), bytes.size());
                if (r.status == PictureStatus::ok) ++loaded;
            }
            const double now = resident_mb();
            peak = std::max(peak, now);
            if (round == 10) warm = now;
            if (round == rounds / 2) middle = now;
        }
        const double end = resident_mb();
        state.counters["files"] = static_cast<double>(all.size());
        state.counters["loads"] = static_cast<double>(loaded);
        state.counters["rss_start_MB"] = start;
        state.counters["rss_round10_MB"] = warm;
        state.counters["rss_middle_MB"] = middle;
        state.counters["rss_end_MB"] = end;
        state.counters["rss_peak_MB"] = peak;
        std::printf(
            "resident MB: start %.1f, round 10 %.1f, round %d %.1f, end %.1f, peak %.1f (%zu files)\n", start,
            warm, rounds / 2, middle, end, peak, all.size());
    }
}
BENCHMARK(BM_ResidentOver1000Rounds)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

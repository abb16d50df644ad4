// Loading a 4000 x 3000 photograph (a JPEG with EXIF orientation 3, so
// decode, turn, reduce to 1365 x 1024 and choose 256 colours all run): in
// memory with each quantizer thread count, and as whole processes beside
// ImageMagick doing the same work, with the peak memory of each from
// /usr/bin/time -v.
//
// Targets: at most half ImageMagick's time, and a peak of at most twice the
// decoded RGBA picture (4000 x 3000 x 4 = 48 MB).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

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

constexpr double decoded_rgba_bytes = 4000.0 * 3000.0 * 4.0;

int run_command(const std::vector<std::string>& args) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An EXIF block holding only Orientation = 3 (turned half round), put in
// right after the start-of-image marker.
Bytes with_orientation(const Bytes& jpeg, std::uint8_t orientation) {
    const std::uint8_t app1[] = {0xFF, 0xE1, 0x00, 34,   'E', 'x', 'i', 'f', 0,
                                 0,    'I',  'I',  0x2A, 0,   8,   0,   0,   0, // TIFF header, IFD 0 at 8
                                 1,    0,                                       // one entry
                                 0x12, 0x01, 3,    0,    1,   0,   0,   0,   orientation,
                                 0,    0,    0,    0,    0,   0,   0}; // no next IFD
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), std::begin(app1), std::end(app1));
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// The photograph, made once with ImageMagick from a bundled sample: enlarged
// with noise added so that it decodes like a camera's picture.
struct Photo {
    fs::path dir;
    fs::path path;
    Bytes bytes;
    std::string error;
    Photo() {
        char tmpl[] = "/tmp/tintcrop-bench-pictures.XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            error = "no temporary folder";
            return;
        }
        dir = tmpl;
        const fs::path plain = dir / "plain.jpg";
        const std::string sample = std::string(TINTCROP_SOURCE_DIR) + "/samples/coffee.png";
        if (run_command({"convert", sample, "-resize", "4000x3000!", "-attenuate", "0.4", "+noise",
                         "Gaussian", "-quality", "90", plain.string()}) != 0) {
            error = "ImageMagick's convert could not make the photograph";
            return;
        }
        bytes = with_orientation(read_all(plain), 3);
        path = dir / "photo.jpg";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~Photo() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

const Photo& photo() {
    static const Photo p;
    return p;
}

void BM_LoadPhoto(benchmark::State& state) {
    const Photo& p = photo();
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    const ScopedQuantizerThreads threads(static_cast<int>(state.range(0)));
    PictureResult result;
    for (auto _ : state) {
        Image image;
        Palette palette{};
        result = load_picture_memory(image, palette, p.bytes.data(), p.bytes.size());
        if (result.status != PictureStatus::ok) {
            state.SkipWithError(result.reason.c_str());
            break;
        }
        benchmark::DoNotOptimize(image.pixels);
    }
    state.counters["file_MB"] = static_cast<double>(p.bytes.size()) / 1e6;
    state.counters["quantized"] = result.quantized;
}
// 0: OpenMP's own default (one thread a core).
BENCHMARK(BM_LoadPhoto)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(6)
    ->Arg(8)
    ->Arg(12)
    ->Arg(16)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

// The built program next to this benchmark's folder, or $TINTCROP_BINARY.
std::string tintcrop_binary() {
    if (const char* given = std::getenv("TINTCROP_BINARY")) return given;
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "tintcrop").string();
}

// A whole process under /usr/bin/time -v: wall time from the benchmark,
// peak resident memory from time's report.
void whole_process(benchmark::State& state, const std::vector<std::string>& command, int expected_exit) {
    const Photo& p = photo();
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    const fs::path report = p.dir / "time.txt";
    std::vector<std::string> args{"/usr/bin/time", "-v", "-o", report.string()};
    args.insert(args.end(), command.begin(), command.end());
    double peak_kb = 0;
    for (auto _ : state) {
        if (run_command(args) != expected_exit) {
            state.SkipWithError("the command failed (is /usr/bin/time installed?)");
            break;
        }
        std::ifstream in(report);
        for (std::string line; std::getline(in, line);) {
            const std::string key = "Maximum resident set size (kbytes): ";
            if (auto at = line.find(key); at != std::string::npos)
                peak_kb = std::max(peak_kb, std::stod(line.substr(at + key.size())));
        }
    }
    state.counters["peak_MB"] = peak_kb * 1024 / 1e6;
    state.counters["peak_per_rgba"] = peak_kb * 1024 / decoded_rgba_bytes;
}

void BM_Process_ImageMagick(benchmark::State& state) {
    const Photo& p = photo();
    whole_process(state,
                  {"convert", p.path.string(), "-auto-orient", "-resize", "2048x1024>", "-colors", "256",
                   "PCX:" + (p.dir / "magick.pcx").string()},
                  0);
}
BENCHMARK(BM_Process_ImageMagick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Loads the photograph and leaves at once (exit 2, nothing written).
void BM_Process_Tintcrop(benchmark::State& state) {
    const Photo& p = photo();
    whole_process(state, {tintcrop_binary(), "--keys", "esc", p.path.string(), (p.dir / "OUT").string()}, 2);
}
BENCHMARK(BM_Process_Tintcrop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

// Drives a fuzz entry point without libFuzzer: runs it once on every file
// named on the command line and on every file inside each folder named, in
// sorted order, so a failure is reproducible. Hidden files are skipped (the
// folders keep a .keep file so git holds them even when empty). An entry's
// start-up (its limits) runs first, as under libFuzzer.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Optional, as in libFuzzer: an entry that sets limits before its first
// input defines it, and the replay calls it the same way.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

bool read_whole(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE|FOLDER...\n", argv[0]);
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path arg = argv[i];
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            std::vector<std::filesystem::path> found;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg, ec)) {
                std::string name = entry.path().filename().string();
                if (entry.is_regular_file() && !name.empty() && name[0] != '.') found.push_back(entry.path());
            }
            std::sort(found.begin(), found.end());
            inputs.insert(inputs.end(), found.begin(), found.end());
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            inputs.push_back(arg);
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", arg.c_str());
            return 2;
        }
    }

    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    auto start = std::chrono::steady_clock::now();
    std::vector<std::uint8_t> bytes;
    for (const auto& path : inputs) {
        if (!read_whole(path, bytes)) {
            std::fprintf(stderr, "%s: cannot read\n", path.c_str());
            return 2;
        }
        // Named first, so a crash inside the entry point shows which input did it.
        std::fprintf(stderr, "running %s (%zu bytes)\n", path.c_str(), bytes.size());
        std::fflush(stderr);
        // A copy of exactly the input's size, as libFuzzer passes it, so a
        // read past the end is caught under the address sanitizer.
        std::vector<std::uint8_t> exact(bytes);
        LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "replayed %zu inputs in %.2f s\n", inputs.size(), seconds);
    return 0;
}

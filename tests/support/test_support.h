#pragma once
// Helpers shared by the test programs: temporary folders, files, and runs of
// the real program.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Whether this build runs under AddressSanitizer, whose allocator an
// LD_PRELOADed malloc cannot stand in for.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TINTCROP_HAS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TINTCROP_HAS_ASAN 1
#endif
#ifndef TINTCROP_HAS_ASAN
#define TINTCROP_HAS_ASAN 0
#endif

namespace test {

// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void write_file(const std::filesystem::path& path, const std::string& text);

struct RunResult {
    int exit_code = -1;     // the program's exit code, or 128 + signal number
    std::string out;        // standard output
    std::string err;        // standard error
    double cpu_seconds = 0; // user and system time the program used
};

struct RunOptions {
    std::filesystem::path cwd;          // empty: the current folder
    std::vector<std::string> env;       // extra NAME=value entries
    std::vector<std::string> unset_env; // names removed from the environment
    std::string as_user;                // run through `setpriv` as this user (root only)
    int timeout_seconds = 60;
};

// Runs `program` with `args` (argv[0] is the program), standard input empty.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options = {});
// Runs the built tintcrop.
RunResult run_tintcrop(const std::vector<std::string>& args, const RunOptions& options = {});

// Path of the built program and of the source tree.
std::string tintcrop_binary();
std::filesystem::path source_dir();
// The shared peer corpus (../shared/corpus/pcx next to the checkout), or
// empty when it is not there.
std::filesystem::path peer_corpus_dir();

// A PNG file's pixels, 1 byte a pixel (grey) or 3 (RGB) as `channels` asks,
// decoded by libpng; empty when it cannot be read.
std::vector<std::uint8_t> read_png(const std::filesystem::path& path, int channels, int& width, int& height);

// What follows "to repeat: " on a success line, as separate arguments.
std::vector<std::string> repeat_arguments(const std::string& out);

// Whether an executable is on PATH.
bool have_program(const std::string& name);

} // namespace test

namespace test {

// Puts the program's global records back as a fresh process has them: key
// table out and its press queue empty, quit flag clear, no screen buffer,
// display closed, no platform set. Test fixtures call it in SetUp and
// TearDown so no test sees what another left behind.
void reset_globals();

} // namespace test

// Fuzz entry for a whole headless run: the input holds a key script and a
// picture; both are handed to the real program entry as a user would give
// them on the command line, inside a private temporary folder.
//
// Input layout: two bytes (little-endian) give the script's length L, the
// next L bytes make the script, the rest is the picture file. Script bytes
// are mapped onto the key names so that almost every input is a valid
// script; a script whose first byte is 0xFF is instead passed through as
// text, to exercise the script parser as well.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "app/program.h"
#include "fuzz_limits.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"

namespace {

// Sixteen slots, one per low nibble: the DOS keys, fit, help, the grey view
// and the dither cycle.
const char* const key_names[] = {"esc", "enter", "b",    "alt",      "home", "up", "pageup", "left",
                                 "kp5", "right", "down", "pagedown", "f",    "f1", "g",      "d"};
constexpr int key_count = sizeof key_names / sizeof key_names[0];
// Held-pass counts, small: an input costs two whole runs, and long steps
// would slow the search down a hundredfold (the long pans that carry the
// anchor past 16 bits are a test of their own).
constexpr int counts[] = {1, 1, 1, 2, 3, 5, 10, 30};
constexpr std::size_t max_mapped_steps = 64;
constexpr long max_mapped_passes = 2000;
constexpr std::size_t max_raw_script = 64;
constexpr std::size_t max_raw_digits = 2;

constexpr const char* variable_name = "name";
// A written string file is a 55-byte header, 3084 + n bytes of entry and a
// 2-byte checksum.
constexpr std::uintmax_t written_size = 3141 + 4;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_run: %s\n", what.c_str());
    std::abort();
}

// Each byte is one key: the low four bits pick it (12 to 15: nothing held),
// bit 4 joins the next byte's key to the same step, and the top three bits
// of a step's first byte pick how many passes it lasts.
std::string mapped_script(const std::uint8_t* bytes, std::size_t size) {
    std::string script;
    std::size_t steps = 0;
    long passes = 0;
    std::size_t i = 0;
    while (i < size && steps < max_mapped_steps) {
        int count = counts[bytes[i] >> 5];
        if (passes + count > max_mapped_passes) count = 1;
        if (passes + count > max_mapped_passes) break;
        passes += count;
        ++steps;
        if (!script.empty()) script += ' ';
        std::string keys;
        while (i < size) {
            std::uint8_t b = bytes[i++];
            int key = b & 0x0F;
            if (key < key_count) keys += (keys.empty() ? "" : "+") + std::string(key_names[key]);
            if (!(b & 0x10)) break;
        }
        script += keys.empty() ? "." : keys;
        if (count > 1) script += "*" + std::to_string(count);
    }
    return script;
}

std::string raw_script(const std::uint8_t* bytes, std::size_t size) {
    std::string script;
    std::size_t digits_after_star = 0;
    bool after_star = false;
    for (std::size_t i = 0; i < size && script.size() < max_raw_script; ++i) {
        char c = static_cast<char>(bytes[i]);
        if (c == '\0') c = ' '; // cannot be part of an argument
        bool digit = c >= '0' && c <= '9';
        if (after_star && digit) {
            // Keeps a counted step short enough for the fuzzer's time budget.
            if (++digits_after_star > max_raw_digits) continue;
        } else {
            after_star = c == '*';
            digits_after_star = 0;
        }
        script += c;
    }
    return script;
}

// Standard output silenced for the length of the run, restored afterwards.
class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        std::cout.flush();
        saved_ = dup(1);
        int null = open("/dev/null", O_WRONLY);
        if (saved_ < 0 || null < 0) fail("cannot silence standard output");
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        std::cout.flush();
        dup2(saved_, 1);
        close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int saved_ = -1;
};

struct RunOutcome {
    int code = -1;
    bool written = false;
    std::vector<std::uint8_t> output;
};

// One run of the program in a fresh private folder, removed afterwards.
RunOutcome run_once(const std::string& script, const std::uint8_t* picture, std::size_t picture_size) {
    std::string base = std::filesystem::temp_directory_path().string() + "/tintcrop-fuzz-XXXXXX";
    std::vector<char> templ(base.begin(), base.end());
    templ.push_back('\0');
    if (!mkdtemp(templ.data())) fail("mkdtemp failed");
    std::filesystem::path dir = templ.data();
    // The program keeps output paths to 79 characters; a longer folder would
    // make every written run look like a lost file.
    if (dir.string().size() > 60) fail("temporary folder path too long; set a shorter TMPDIR");
    std::filesystem::path in = dir / "in.pcx";
    std::filesystem::path out = dir / "OUT.85S";
    {
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<const char*>(picture), static_cast<std::streamsize>(picture_size));
        if (!file) fail("cannot write the picture");
    }

    std::vector<std::string> args = {"tintcrop", "--keys", script, in.string(), out.string(), variable_name};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    RunOutcome outcome;
    {
        QuietStdout quiet;
        outcome.code = tintcrop_main(static_cast<int>(args.size()), argv.data());
    }
    // For a developer replaying one input: what was run and how it ended.
    if (std::getenv("TINTCROP_FUZZ_VERBOSE"))
        std::fprintf(stderr, "script \"%s\", %zu-byte picture: exit %d\n", script.c_str(), picture_size,
                     outcome.code);

    std::error_code ec;
    outcome.written = std::filesystem::exists(out, ec);
    if (outcome.written) {
        std::ifstream file(out, std::ios::binary);
        outcome.output.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::size_t entries = 0;
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++entries;
    std::filesystem::remove_all(dir, ec);

    const int code = outcome.code;
    if (code != exit_written && code != exit_not_loaded && code != exit_escaped &&
        code != exit_cannot_write && code != exit_usage)
        fail("unexpected exit code " + std::to_string(code) + " for script \"" + script + "\"");
    if (code == exit_written && (!outcome.written || outcome.output.size() != written_size))
        fail("exit 0 but the output is missing or " + std::to_string(outcome.output.size()) + " bytes");
    if (code != exit_written && outcome.written)
        fail("exit " + std::to_string(code) + " left an output file");
    if (entries != 1u + (outcome.written ? 1u : 0u)) fail("the run left files behind in its folder");
    if (key_table_installed()) fail("the key table is still installed after the run");
    if (key_waiting()) fail("a key press is still queued after the run");
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_fuzz_limits();
    return 0;
}

namespace {

// The program's own handlers take SIGINT, SIGTERM and SIGHUP over from
// libFuzzer's in the first run, and their flag is never cleared: a stop
// sent from outside would quietly turn every later input into an Esc at the
// first pass (or into a false "ended differently"). A stop ends the fuzzer.
void stop_if_asked() {
    if (!quit_requested()) return;
    std::fprintf(stderr, "fuzz_run: stopped by a signal\n");
    std::signal(SIGTERM, SIG_DFL);
    std::raise(SIGTERM);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t script_size = 0;
    const std::uint8_t* script_bytes = data;
    if (size >= 2) {
        script_size = data[0] | (data[1] << 8);
        if (script_size > size - 2) script_size = size - 2;
        script_bytes = data + 2;
    }
    const std::uint8_t* picture = size >= 2 ? script_bytes + script_size : data;
    std::size_t picture_size = size - static_cast<std::size_t>(picture - data);

    std::string script = script_size > 0 && script_bytes[0] == 0xFF
                             ? raw_script(script_bytes + 1, script_size - 1)
                             : mapped_script(script_bytes, script_size);

    // The same run twice in one process must end the same way: nothing that
    // the first run leaves set (zoom, surround colour, quit flag, key state)
    // may reach the second.
    stop_if_asked();
    RunOutcome first = run_once(script, picture, picture_size);
    stop_if_asked();
    RunOutcome second = run_once(script, picture, picture_size);
    stop_if_asked();
    if (first.code != second.code || first.output != second.output)
        fail("a second identical run ended differently (exit " + std::to_string(first.code) + " then " +
             std::to_string(second.code) + ") for script \"" + script + "\"");
    return 0;
}

/*
 * Gives the tests scratch folders, whole-file reads and writes, child processes with captured
 * output, PNG decoding and a reset of the program's global state. Program runs go through run(),
 * which forks, collects both output streams until they close or time runs out, then reaps the
 * child for its exit code and CPU time. File and process helpers throw std::runtime_error when
 * they cannot do their work, while read_png and repeat_arguments return an empty vector.
 */
#include <png.h>

#include "test_support.h"
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>

extern char** environ;

namespace test {

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("tintcrop-test-" + std::to_string(rd()) + std::to_string(attempt));
        std::error_code ec;
        // create_directory returns false without an error when the name is already taken, so a
        // folder that belongs to someone else is never adopted and the next attempt uses another
        // name.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    // Errors go into ec and are dropped, because an exception leaving a destructor would end the
    // test program.
    std::error_code ec;
    // Tests may leave folders without write or search permission; open them first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The permission is added before the iterator advances, which is when it enters the
        // folder. Symlinks are passed over because permissions() follows them and would change a
        // folder outside this tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Writing to a stream that failed to open also sets its fail state, so this one check covers a
    // bad path as well.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, const std::string& text) {
    write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

namespace {

// Reads what is there; false once the other end has closed.
bool drain(int fd, std::string& into) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) into.append(buf, static_cast<std::size_t>(n));
    // An interrupted read counts as still open and is tried again after the next poll. End of
    // file, or another error, ends the stream.
    return n > 0 || (n < 0 && errno == EINTR);
}

} // namespace

// args[0] is ignored and program takes its place. The exit code is the child's own, or 128 plus
// the signal number if a signal ended it, so a run killed at the deadline gives 128 + 9 = 137.
RunResult run(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) throw std::runtime_error("pipe");

    std::vector<std::string> argv_strings;
    if (!options.as_user.empty()) {
        // Numbers, not names: a user's group need not share its name (nobody
        // is in nogroup on Debian).
        const passwd* account = getpwnam(options.as_user.c_str());
        if (!account) throw std::runtime_error("no user " + options.as_user);
        argv_strings = {"setpriv", "--reuid=" + std::to_string(account->pw_uid),
                        "--regid=" + std::to_string(account->pw_gid), "--clear-groups", "--"};
    }
    argv_strings.push_back(program);
    for (std::size_t i = 1; i < args.size(); ++i) argv_strings.push_back(args[i]);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        // The folder changes before execvp, so a relative program path with a slash in it is
        // resolved from cwd. Exit code 126 marks a folder that could not be entered, 127 a program
        // that could not be started.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        for (const auto& name : options.unset_env) unsetenv(name.c_str());
        // Variables are set after the removals, so a name in both lists ends up set. putenv keeps
        // the pointer it is given, and the strings in options last until execvp replaces the
        // process.
        for (const auto& entry : options.env) putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        for (auto& s : argv_strings) argv.push_back(s.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // The parent must drop its write ends, or its reads would never see end of file and each run
    // would last until the deadline.
    close(out_pipe[1]);
    close(err_pipe[1]);

    RunResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        // poll ignores a negative descriptor, so a stream that has closed no longer wakes the
        // loop. The 100 ms limit lets the deadline be checked even when the child prints nothing.
        pollfd fds[2] = {{out_open ? out_pipe[0] : -1, POLLIN, 0}, {err_open ? err_pipe[0] : -1, POLLIN, 0}};
        int ready = poll(fds, 2, 100);
        if (ready > 0) {
            if (out_open && fds[0].revents) out_open = drain(out_pipe[0], result.out);
            if (err_open && fds[1].revents) err_open = drain(err_pipe[0], result.err);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exit_code = 128 + WTERMSIG(status);
    return result;
}

std::string tintcrop_binary() { return TINTCROP_BINARY; }

RunResult run_tintcrop(const std::vector<std::string>& args, const RunOptions& options) {
    // This word only fills the args[0] slot, which run() skips.
    std::vector<std::string> full{"tintcrop"};
    full.insert(full.end(), args.begin(), args.end());
    return run(tintcrop_binary(), full, options);
}

std::filesystem::path source_dir() { return TINTCROP_SOURCE_DIR; }

std::filesystem::path peer_corpus_dir() {
    // A folder named by the environment is returned without a check. Otherwise the folder beside
    // the source tree is used if it exists, and an empty path means there is no corpus.
    if (const char* env = std::getenv("TINTCROP_PEER_CORPUS")) return env;
    auto candidate = source_dir().parent_path() / "shared" / "corpus" / "pcx";
    std::error_code ec;
    if (std::filesystem::is_directory(candidate, ec)) return candidate;
    return {};
}

bool have_program(const std::string& name) {
    std::string cmd = "command -v '" + name + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

} // namespace test

#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace test {

std::vector<std::uint8_t> read_png(const std::filesystem::path& path, int channels, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // The format must be set between the two libpng calls: it selects the conversion and also
    // decides PNG_IMAGE_SIZE. A 320x200 picture takes 64,000 bytes in grey and 192,000 in RGB.
    image.format = channels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
}

std::vector<std::string> repeat_arguments(const std::string& out) {
    const std::string mark = "to repeat: ";
    const std::size_t at = out.find(mark);
    if (at == std::string::npos) return {};
    // In "to repeat: a b" plus a newline, the mark is 11 long and the newline is at 14, so 3
    // characters are taken. With no newline the count is huge and substr stops at the end of the
    // text. Words split at white space, with no regard for quotes.
    std::istringstream words(out.substr(at + mark.size(), out.find('\n', at) - at - mark.size()));
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    return args;
}

void reset_globals() {
    if (key_table_installed()) remove_key_table();
    end_key_pass();
    while (key_waiting()) read_key();
    reset_quit_for_tests();
    close_screen_buffer();
    // Text mode is set while the platform is still installed, so the change can reach and close
    // its display.
    set_video_mode(mode_text);
    set_platform(nullptr);
}

} // namespace test

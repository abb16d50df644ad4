/*
 * Runs a private X server and test programs as child processes, and works on the server's windows
 * through command-line tools. Both kinds of child go through one fork-and-exec helper that ties
 * their life to the test process. The server's constructor learns the display number from a pipe,
 * checks that the server answers, and only then stores the process id that marks it usable. Later
 * calls run a tool with DISPLAY set to that server and judge it by exit code and output. A
 * screenshot passes through two temporary files before it becomes pixels in memory.
 */
#include "xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace test {

namespace {

using Clock = std::chrono::steady_clock;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Death by a signal maps to 128 plus its number, as shells report it, so SIGKILL (9) gives 137.
int status_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Forks and execs; the child dies with the test process (so a crashed test
// leaves no server behind) and writes its output to the given files.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& out_path, const std::string& err_path, const std::filesystem::path& cwd = {}) {
    // Taken before the fork, so that the child can compare it with its parent later.
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before prctl took effect would never trigger the death signal. The child
    // has a new parent by then, which this test notices. _exit skips the exit handlers and stdio
    // buffers copied from the test process.
    if (getppid() != parent) _exit(126);
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    // putenv keeps the pointer instead of copying; the strings stay alive in the child until exec
    // replaces it.
    for (const auto& entry : env) putenv(const_cast<char*>(entry.c_str()));
    std::vector<char*> args;
    for (const auto& s : argv) args.push_back(const_cast<char*>(s.c_str()));
    args.push_back(nullptr);
    // Returns only on failure, and 127 is the shell's code for a command that was not found.
    execvp(args[0], args.data());
    _exit(127);
}

// Stops a child: SIGTERM, then SIGKILL if it has not gone within a second.
int stop(pid_t pid) {
    int status = 0;
    kill(pid, SIGTERM);
    // 100 looks 10 ms apart make up the second of grace; WNOHANG keeps each look from blocking.
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return status_code(status);
        sleep_ms(10);
    }
    kill(pid, SIGKILL);
    // This wait may block, since SIGKILL cannot be caught or ignored; it also reaps the child so
    // that no zombie stays.
    waitpid(pid, &status, 0);
    return status_code(status);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary PPM (P6, maxval 255); ImageMagick puts a comment in the header.
std::optional<Picture> parse_ppm(const std::string& data) {
    std::size_t pos = 0;
    // Skips whitespace and # comments, then takes bytes up to the next whitespace: "P6\n#
    // note\n128 64\n255\n" gives P6, 128, 64 and 255. At the end of the data it gives an empty
    // string, which atoi turns into 0 and the check below refuses.
    auto token = [&]() -> std::string {
        for (;;) {
            while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
            if (pos < data.size() && data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n') ++pos;
                continue;
            }
            break;
        }
        std::size_t start = pos;
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
        return data.substr(start, pos - start);
    };
    std::string magic = token();
    int w = std::atoi(token().c_str()), h = std::atoi(token().c_str());
    int maxval = std::atoi(token().c_str());
    if (magic != "P6" || w <= 0 || h <= 0 || maxval != 255) return std::nullopt;
    ++pos; // the one whitespace byte before the pixels
    Picture p;
    p.width = w;
    p.height = h;
    std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3;
    // On a header cut short, pos can be one past the end, so the first test keeps the unsigned
    // subtraction from wrapping round.
    if (pos > data.size() || data.size() - pos < size) return std::nullopt;
    p.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                 data.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return p;
}

} // namespace

std::string missing_x_tools() {
    std::string missing;
    for (const char* tool : {"Xvfb", "xdotool", "xwd", "xdpyinfo", "convert"})
        if (!have_program(tool)) missing += (missing.empty() ? "" : " ") + std::string(tool);
    return missing;
}

// Outside the picture the answer is black, so a caller cannot tell it from a black pixel.
std::array<std::uint8_t, 3> Picture::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0};
    // Rows follow each other without padding: in a picture 128 wide, (2, 1) starts at byte (128 +
    // 2) * 3 = 390.
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

Background::Background(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, const std::filesystem::path& cwd) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin() + (args.empty() ? 0 : 1), args.end());
    pid_ = spawn(argv, env, (dir_ / "out").string(), (dir_ / "err").string(), cwd);
}

// A stored exit code means the child was already reaped and its id may be in use again, so it must
// not be signalled. Members go after this body, so the output folder outlives the child.
Background::~Background() {
    if (pid_ > 0 && !exit_code_) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
}

bool Background::running() { return !wait(0).has_value(); }

std::optional<int> Background::wait(int timeout_seconds) {
    // A child can be reaped only once, so later calls answer from the stored code.
    if (exit_code_ || pid_ <= 0) return exit_code_;
    auto deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
    for (;;) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exit_code_ = status_code(status);
            return exit_code_;
        }
        // Checked after the look at the child, so a timeout of 0 still polls once; running()
        // relies on that.
        if (Clock::now() >= deadline) return std::nullopt;
        sleep_ms(10);
    }
}

std::string Background::out() const { return slurp(dir_ / "out"); }
std::string Background::err() const { return slurp(dir_ / "err"); }

Xvfb::Xvfb() {
    // The server picks a free display number itself and writes it to the
    // pipe once it takes clients; test programs running side by side never
    // race for a number or mistake another program's server for their own.
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        why_ = "cannot make a pipe for Xvfb";
        return;
    }
    // Only the write end goes to the server, under a number of its own.
    int write_end = fcntl(ready[1], F_DUPFD, 3);
    // The F_DUPFD copy lacks the close-on-exec flag and so survives exec. Asking for 3 or higher
    // keeps it clear of 0 to 2, which spawn replaces.
    close(ready[1]);
    pid_t pid = spawn(
        {"Xvfb", "-displayfd", std::to_string(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
        {}, "/dev/null", "/dev/null");
    // While this process held a write end, a server that exited early would never show up as end
    // of file in the read below.
    close(write_end);
    if (pid < 0) {
        close(ready[0]);
        why_ = "cannot fork for Xvfb";
        return;
    }
    std::string number;
    auto deadline = Clock::now() + std::chrono::seconds(10);
    // The newline marks the number as complete, since it may arrive in pieces. Polling in slices
    // of 100 ms lets the deadline be checked in between.
    while (number.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd wait{ready[0], POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) continue;
        char buf[16];
        ssize_t n = read(ready[0], buf, sizeof buf);
        if (n <= 0) break; // the server exited
        number.append(buf, static_cast<std::size_t>(n));
    }
    close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        // Reached after a timeout and after an early exit; in the second case this only reaps the
        // child.
        stop(pid);
        why_ = "Xvfb did not start in 10 s";
        return;
    }
    // Must be set before xdpyinfo runs, because x_tool builds DISPLAY from it: "99\n" becomes
    // ":99".
    display_ = ":" + number.substr(0, number.find('\n'));
    if (x_tool({"xdpyinfo"}, 5).exit_code != 0) {
        stop(pid);
        why_ = "Xvfb " + display_ + " does not answer";
        display_.clear();
        return;
    }
    // Stored last: after a failure it stays -1, so ok() is false and the destructor does not stop
    // the server twice.
    pid_ = pid;
}

Xvfb::~Xvfb() {
    if (pid_ > 0) stop(pid_);
}

std::vector<std::string> Xvfb::sdl_client_env() const {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The caller's own options are kept in front, and detect_leaks=0 goes last so that it
    // overrides an earlier setting of the same name.
    std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
    return {env(), "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=" + options + "detect_leaks=0"};
}

RunResult Xvfb::x_tool(const std::vector<std::string>& argv, int timeout_seconds) const {
    RunOptions options;
    options.env = {env()};
    options.timeout_seconds = timeout_seconds;
    return run(argv.at(0), argv, options);
}

bool Xvfb::xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return x_tool(argv).exit_code == 0;
}

std::string Xvfb::find_window(const std::string& name, int timeout_seconds) const {
    // --onlyvisible waits for the map, so that focus and xwd can work on it.
    RunResult r = x_tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", name}, timeout_seconds);
    if (r.exit_code != 0) return "";
    // The search prints one id a line when several windows match; the first is taken.
    std::string id = r.out.substr(0, r.out.find('\n'));
    return id;
}

bool Xvfb::focus(const std::string& window) const { return xdotool({"windowfocus", "--sync", window}); }

bool Xvfb::key(const std::vector<std::string>& keys, int delay_ms) const {
    std::vector<std::string> args{"key", "--delay", std::to_string(delay_ms)};
    args.insert(args.end(), keys.begin(), keys.end());
    return xdotool(args);
}

bool Xvfb::key_down(const std::string& keysym) const { return xdotool({"keydown", keysym}); }
bool Xvfb::key_up(const std::string& keysym) const { return xdotool({"keyup", keysym}); }

bool Xvfb::mouse_move(const std::string& window, int x, int y) const {
    return xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)});
}
bool Xvfb::mouse_down(int button) const { return xdotool({"mousedown", std::to_string(button)}); }
bool Xvfb::mouse_up(int button) const { return xdotool({"mouseup", std::to_string(button)}); }
bool Xvfb::click(int button) const { return xdotool({"click", std::to_string(button)}); }

bool Xvfb::resize(const std::string& window, int width, int height) const {
    if (!xdotool({"windowsize", window, std::to_string(width), std::to_string(height)})) return false;
    const std::string want = "Geometry: " + std::to_string(width) + "x" + std::to_string(height);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The tool's success alone does not show that the new size is in force, so the geometry is
    // asked again every 20 ms for up to 10 seconds.
    while (Clock::now() < deadline) {
        RunResult r = x_tool({"xdotool", "getwindowgeometry", window});
        if (r.exit_code == 0 && r.out.find(want) != std::string::npos) return true;
        sleep_ms(20);
    }
    return false;
}

std::string Xvfb::window_name(const std::string& window) const {
    RunResult r = x_tool({"xdotool", "getwindowname", window});
    if (r.exit_code != 0) return "";
    return r.out.substr(0, r.out.find('\n'));
}

std::optional<Picture> Xvfb::screenshot(const std::string& window) const {
    TempDir dir;
    std::string xwd = (dir / "shot.xwd").string(), ppm = (dir / "shot.ppm").string();
    if (x_tool({"xwd", "-silent", "-id", window, "-out", xwd}).exit_code != 0) return std::nullopt;
    // A depth of 8 bits gives the maxval of 255 that parse_ppm insists on.
    if (run("convert", {"convert", "xwd:" + xwd, "-depth", "8", "ppm:" + ppm}).exit_code != 0)
        return std::nullopt;
    return parse_ppm(slurp(ppm));
}

} // namespace test

// Whole runs of the real program through --keys: the bytes it writes for
// captures that can be worked out by hand, and the ways a run ends.
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "pcx_fixture.h"
#include "test_support.h"

namespace {

constexpr std::size_t plane_offset(int weight, std::size_t name_length) {
    return 67 + name_length + (weight == 4 ? 0 : weight == 2 ? 1024 : 2048);
}

// A 128x64 picture fills the window exactly at zoom 1.0: its centre (64,32)
// lands on (161,101), so picture column c is window column c.
// Four bands of 32 columns: entries 1..4 of grey levels 0, 3, 5 and 7; entry
// 0 is black, the darkest; entry 4 white, the brightest.
std::vector<std::uint8_t> banded_picture() {
    std::vector<std::uint8_t> pixels(128 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) pixels[y * 128 + x] = static_cast<std::uint8_t>(1 + x / 32);
    std::array<std::uint8_t, 768> palette{};
    palette.fill(128); // entries 5..255 mid grey
    const std::uint8_t levels[5] = {0, 0, 24, 40, 63};
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 3; ++k) palette[i * 3 + k] = static_cast<std::uint8_t>(levels[i] * 4);
    return test::make_pcx(128, 64, pixels, palette);
}

// Every pixel differs from its neighbours: level (x + 3y) mod 8, so any
// change of which pixel lands where shows in the file.
std::vector<std::uint8_t> fine_picture() {
    std::vector<std::uint8_t> pixels(128 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) pixels[y * 128 + x] = static_cast<std::uint8_t>((x + 3 * y) % 8);
    std::array<std::uint8_t, 768> palette{};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) palette[i * 3 + k] = static_cast<std::uint8_t>(i * 36);
    return test::make_pcx(128, 64, pixels, palette);
}

class Runs : public testing::Test {
  protected:
    void SetUp() override {
        test::write_file(dir / "bands.pcx", banded_picture());
        test::write_file(dir / "fine.pcx", fine_picture());
    }
    test::RunResult capture(const std::string& script, std::vector<std::string> extra = {},
                            const std::string& picture = "bands.pcx") {
        std::vector<std::string> args{"--keys", script};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {picture, "OUT", "v"});
        test::RunOptions options;
        options.cwd = dir.path();
        return test::run_tintcrop(args, options);
    }
    std::vector<std::uint8_t> written() { return test::read_file(dir / "OUT.85S"); }
    bool nothing_written() { return !std::filesystem::exists(dir / "OUT.85S"); }
    test::TempDir dir;
};

TEST_F(Runs, BandsAtZoomOneGiveTheirPlanes) {
    auto r = capture("enter");
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Wrote ./OUT.85S: variable v, 3142 bytes; to repeat: --at 64,32 --zoom 1\n");
    auto file = written();
    ASSERT_EQ(file.size(), 3142u);
    // Levels 0, 3 (011), 5 (101), 7: a plane bit is set where the level lacks it.
    const std::uint8_t plane4[4] = {0xFF, 0xFF, 0x00, 0x00};
    const std::uint8_t plane2[4] = {0xFF, 0x00, 0xFF, 0x00};
    const std::uint8_t plane1[4] = {0xFF, 0x00, 0x00, 0x00};
    for (int row = 0; row < 64; ++row)
        for (int k = 0; k < 16; ++k) {
            SCOPED_TRACE(testing::Message() << "row " << row << " byte " << k);
            EXPECT_EQ(file[plane_offset(4, 1) + row * 16 + k], plane4[k / 4]);
            EXPECT_EQ(file[plane_offset(2, 1) + row * 16 + k], plane2[k / 4]);
            EXPECT_EQ(file[plane_offset(1, 1) + row * 16 + k], plane1[k / 4]);
        }
    EXPECT_EQ(file[60], 1);
    EXPECT_EQ(file[61], 'v');
}

TEST_F(Runs, WindowThePictureNeverReachesHoldsTheSurround) {
    // 100 passes of 5 pixels move the picture wholly out of the window.
    ASSERT_EQ(capture("left*100 enter").exit_code, 0);
    auto dark = written();
    for (std::size_t i = plane_offset(4, 1); i < plane_offset(4, 1) + 3072; ++i)
        ASSERT_EQ(dark[i], 0xFF) << i;
    // B: the surround is the brightest entry, white.
    ASSERT_EQ(capture("left*100 b enter").exit_code, 0);
    auto light = written();
    for (std::size_t i = plane_offset(4, 1); i < plane_offset(4, 1) + 3072; ++i)
        ASSERT_EQ(light[i], 0x00) << i;
}

TEST_F(Runs, SameCapturesForEquivalentScripts) {
    auto file_for = [&](const std::string& script) {
        auto r = capture(script, {}, "fine.pcx");
        EXPECT_EQ(r.exit_code, 0) << script << r.err;
        return written();
    };
    const auto plain = file_for("enter");
    // Home after panning and zooming restores the start.
    EXPECT_EQ(file_for("left*3 up*2 pageup*5 home enter"), plain);
    // Keypad 5 recentres and keeps the zoom.
    EXPECT_EQ(file_for("pageup*4 left*7 kp5 enter"), file_for("pageup*4 enter"));
    // The zoom stops at its bound after 52 steps.
    const auto at_limit = file_for("pageup*52 enter");
    EXPECT_EQ(file_for("pageup*80 enter"), at_limit);
    EXPECT_NE(file_for("pageup*51 enter"), at_limit);
    // Held keys act in the pass they are read, Enter included.
    EXPECT_EQ(file_for("alt+left*5 enter"), file_for("alt+left*4 alt+left+enter"));
    EXPECT_NE(file_for("alt+left*5 enter"), plain);
}

TEST_F(Runs, EscapeEndsWithoutWriting) {
    for (const char* script : {"esc", "esc+enter", "left*3", "", "pageup*3 esc enter"}) {
        auto r = capture(script);
        EXPECT_EQ(r.exit_code, 2) << script;
        EXPECT_EQ(r.out, "") << script;
        EXPECT_TRUE(nothing_written()) << script;
    }
}

TEST_F(Runs, OutputThatCannotBeOpened) {
    test::RunOptions options;
    options.cwd = dir.path();
    auto r = test::run_tintcrop({"--keys", "enter", "bands.pcx", "missing/OUT"}, options);
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.out, "Error: Cannot open missing/OUT.85S for output.\n");
    EXPECT_EQ(r.err, "tintcrop: missing/OUT.85S: No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// A file size limit hits after the open: the earlier file stays as it was,
// the message names the file the user gave (never the temporary), nothing is
// left behind, and the display is back in text mode before the message (it
// reaches standard output at all). The program ignores SIGXFSZ itself: the
// limit must not kill it, whatever the shell's signal settings.
TEST_F(Runs, WriteFailureAfterTheOpenKeepsTheOldFile) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        long limit;
        std::string kept;    // the earlier file that must survive
        std::string message; // the start of the line on standard output
        bool out_written;
    } cases[] = {
        {"the .85S",
         {"--keys", "enter", "bands.pcx", "OUT"},
         2000,
         "OUT.85S",
         "Error: Cannot write OUT.85S: ",
         false},
        {"a screenshot",
         {"--keys", "enter", "--screenshots", ".", "bands.pcx", "OUT"},
         1000,
         "view.png",
         "Error: Cannot write the screenshot ./view.png: ",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"OUT.85S", "view.png"}) std::filesystem::remove(dir / name);
        const std::string old_content = "an earlier file that must survive";
        test::write_file(dir / c.kept, old_content);
        int out_pipe[2];
        ASSERT_EQ(pipe(out_pipe), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            dup2(out_pipe[1], 1);
            close(out_pipe[0]);
            signal(SIGXFSZ, SIG_DFL);
            rlimit limit{static_cast<rlim_t>(c.limit), static_cast<rlim_t>(c.limit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::vector<char*> argv{const_cast<char*>("tintcrop")};
            for (const std::string& arg : c.args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            execv(test::tintcrop_binary().c_str(), argv.data());
            _exit(127);
        }
        close(out_pipe[1]);
        std::string out;
        char buf[512];
        for (ssize_t n; (n = read(out_pipe[0], buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<std::size_t>(n));
        close(out_pipe[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 4);
        EXPECT_EQ(out.rfind(c.message, 0), 0u) << out;
        EXPECT_NE(out.find("File too large"), std::string::npos) << out;
        EXPECT_EQ(out.find(".XXXXXX"), std::string::npos) << out;
        auto kept = test::read_file(dir / c.kept);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), old_content);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::vector<std::string> expected{"bands.pcx", "fine.pcx", c.kept};
        std::sort(names.begin(), names.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

TEST_F(Runs, PreviewShowsTheCaptureInThePreviewGreys) {
    ASSERT_EQ(capture("enter", {"--preview", "p.png"}).exit_code, 0);
    int w = 0, h = 0;
    auto grey = test::read_png(dir / "p.png", 1, w, h);
    ASSERT_EQ(w, 128);
    ASSERT_EQ(h, 64);
    // Levels 0, 3, 5, 7 are 0, 24, 40, 63 of 63.
    const std::uint8_t expected[4] = {0, 97, 162, 255};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) ASSERT_EQ(grey[y * 128 + x], expected[x / 32]) << x << "," << y;

    auto r = capture("enter", {"--preview", "nowhere/p.png"});
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(
        r.out,
        "Error: Cannot write the preview nowhere/p.png: No such file or directory (OUT.85S was written)\n");
}

TEST_F(Runs, SignalDuringTheViewActsAsEscape) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        std::filesystem::remove(dir / "OUT.85S");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.path().c_str()) != 0) _exit(126);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            execl(test::tintcrop_binary().c_str(), "tintcrop", "--keys", "left*2000000000 enter", "bands.pcx",
                  "OUT", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig;
        EXPECT_EQ(WEXITSTATUS(status), 2) << "signal " << sig;
        EXPECT_TRUE(nothing_written());
    }
}

} // namespace

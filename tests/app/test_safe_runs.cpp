// What the real program does to keep the user's files and time: no output
// replaces the input, a script always ends, and every failure names its file
// and reason on standard error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pcx_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> small_picture() {
    return test::make_pcx(4, 3, std::vector<std::uint8_t>(12, 1), test::pcx_test_palette());
}

test::RunOptions in_dir(const fs::path& dir, int timeout_seconds = 60) {
    test::RunOptions o;
    o.cwd = dir;
    o.timeout_seconds = timeout_seconds;
    return o;
}

// Every file under `dir` by size and a hash of its bytes, links by their target.
std::vector<std::string> snapshot(const fs::path& dir) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();
        if (entry.is_symlink())
            files.push_back(name + " -> " + fs::read_symlink(entry.path()).string());
        else if (entry.is_regular_file()) {
            const auto bytes = test::read_file(entry.path());
            files.push_back(
                name + ": " + std::to_string(bytes.size()) + " bytes, hash " +
                std::to_string(std::hash<std::string>{}(std::string(bytes.begin(), bytes.end()))));
        } else
            files.push_back(name + "/");
    }
    std::sort(files.begin(), files.end());
    return files;
}

int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Each output that would be the input picture (or the .85S file --show
// reads) is refused before anything is read or written.
TEST(InputKept, NoOutputMayReplaceTheInput) {
    struct Case {
        std::vector<std::string> args;
        const char* says; // the start of the message, after "tintcrop: "
    } cases[] = {
        {{"--preview", "pic.pcx", "pic.pcx", "OUT"}, "the preview pic.pcx would replace the input pic.pcx"},
        // The naming rule names the output after the input.
        {{"photo.85S"}, "the .85S file photo.85S would replace the input photo.85S"},
        {{"photo.85S", "sub/../photo"}, "the .85S file sub/../photo.85S"},
        {{"pic.pcx", "to-pic.85S"}, "the .85S file to-pic.85S would replace the input pic.pcx"},
        {{"--preview", "to-pic.png", "pic.pcx", "OUT"}, "the preview to-pic.png"},
        {{"--preview", "hard.png", "pic.pcx", "OUT"}, "the preview hard.png"},
        {{"--screenshots", "sub", "sub/view.png", "OUT"}, "the screenshot sub/view.png"},
        {{"--screenshots", ".", "preview.png", "OUT"}, "the screenshot ./preview.png"},
        {{"--screenshots", "here", "./preview.png", "OUT"}, "the screenshot here/preview.png"},
        {{"--show", "shown.85S", "--preview", "shown.85S"}, "the preview shown.85S would replace the input"},
        {{"--show", "shown.85S", "--preview", "to-shown.png"}, "the preview to-shown.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        test::TempDir dir;
        const auto picture = small_picture();
        for (const char* name : {"pic.pcx", "photo.85S", "preview.png", "shown.85S"})
            test::write_file(dir / name, picture);
        fs::create_directory(dir / "sub");
        test::write_file(dir / "sub/view.png", picture);
        fs::create_symlink("pic.pcx", dir / "to-pic.85S");
        fs::create_symlink(dir / "pic.pcx", dir / "to-pic.png");
        fs::create_symlink("shown.85S", dir / "to-shown.png");
        fs::create_symlink(".", dir / "here");
        fs::create_hard_link(dir / "pic.pcx", dir / "hard.png");
        const auto before = snapshot(dir.path());
        std::vector<std::string> args{"--keys", "enter"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = test::run_tintcrop(args, in_dir(dir.path()));
        EXPECT_EQ(r.exit_code, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind(std::string("tintcrop: ") + c.says, 0), 0u) << r.err;
        EXPECT_EQ(lines(r.err), 1) << r.err;
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// Where an output only looks like the input, or the input is missing, the
// run goes on as usual.
TEST(InputKept, OtherFilesAreNoClash) {
    test::TempDir dir;
    test::write_file(dir / "pic.pcx", small_picture());
    fs::create_directory(dir / "sub");
    test::write_file(dir / "sub/pic.pcx", small_picture());
    auto r = test::run_tintcrop({"--keys", "enter", "--preview", "sub/pic.pcx", "pic.pcx", "OUT"},
                                in_dir(dir.path()));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "OUT.85S"));
    r = test::run_tintcrop({"--keys", "enter", "gone.85S"}, in_dir(dir.path()));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "tintcrop: gone.85S: No such file or directory\n");
}

// Whatever the program shows when the keys run out (the view, the help, the
// grey view, the completion screen), the script's end is Esc there, or a key
// on the completion screen: the run ends.
TEST(ScriptEnds, WhereverTheKeysRunOut) {
    struct Case {
        const char* script;
        int exit_code;
    } cases[] = {
        {"", 2},
        {"b", 2},
        {"f1", 2},
        {"f1 f1", 2},
        {"f1 esc", 2},
        {"f1 . esc", 2},
        {"f1*30", 2},
        {"esc*3", 2},
        {"f1+esc", 2},
        {"g", 2},
        {"g f1", 2},
        {"g f1 f1", 2},
        {"g f1 esc", 2},
        {"pagedown*30 b f1", 2},
        {"f1 enter", 0},
        {"enter", 0},
        {"g f1 . enter", 0},
        {"f1 g enter", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        test::TempDir dir;
        test::write_file(dir / "pic.pcx", small_picture());
        // A hang fails here instead of stopping the suite.
        const auto r = test::run_tintcrop({"--keys", c.script, "pic.pcx", "OUT"}, in_dir(dir.path(), 10));
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(fs::exists(dir / "OUT.85S"), c.exit_code == 0);
    }
}

// A folder of its own on a tmpfs that is already full, in a private mount
// namespace so nothing is left mounted when the run ends; the program is run
// inside it by a shell. False when this machine cannot make one.
bool full_disk_available() {
    test::TempDir probe;
    return test::run("/usr/bin/unshare", {"unshare", "-m", "mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs",
                                          probe.path().string()})
               .exit_code == 0;
}

test::RunResult run_with_full_disk(const fs::path& dir, const std::string& args) {
    const std::string script =
        "cd \"$0\" && mkdir -p full && mount -t tmpfs -o size=4k tmpfs full && "
        "(dd if=/dev/zero of=full/filler bs=1k count=64 2>/dev/null; true) && exec \"$1\" " +
        args;
    return test::run("/usr/bin/unshare",
                     {"unshare", "-m", "sh", "-c", script, dir.string(), test::tintcrop_binary()});
}

// A full disk keeps the DOS line on standard output and names the file and
// the reason on standard error, where a batch that drops standard output
// still sees it; any earlier file is unchanged.
TEST(Reasons, AFullDiskSaysSoOnStandardError) {
    if (!full_disk_available()) GTEST_SKIP() << "cannot mount a tmpfs in a private mount namespace here";
    struct Case {
        const char* args;
        const char* out;
        const char* err;
    } cases[] = {
        {"--keys enter pic.pcx full/NEW",
         "Error: Cannot write full/NEW.85S: No space left on device (any earlier file there is unchanged)\n",
         "tintcrop: full/NEW.85S: No space left on device\n"},
        {"--keys enter --preview full/p.png pic.pcx NEW",
         "Error: Cannot write the preview full/p.png: No space left on device (NEW.85S was written)\n",
         "tintcrop: full/p.png: No space left on device\n"},
        // The screenshots fail, the capture goes on to the .85S beside them.
        {"--keys enter --screenshots full pic.pcx NEW",
         "Error: Cannot write the screenshot full/view.png: No space left on device (NEW.85S was written)\n"
         "Error: Cannot write the screenshot full/preview.png: No space left on device (NEW.85S was "
         "written)\n",
         "tintcrop: full/view.png: No space left on device (NEW.85S was written)\n"
         "tintcrop: full/preview.png: No space left on device (NEW.85S was written)\n"},
        {"--show shown.85S --preview full/p.png",
         "Error: Cannot write the preview full/p.png: No space left on device\n",
         "tintcrop: full/p.png: No space left on device\n"},
    };
    test::TempDir made;
    test::write_file(made / "pic.pcx", small_picture());
    ASSERT_EQ(test::run_tintcrop({"--keys", "enter", "pic.pcx", "shown"}, in_dir(made.path())).exit_code, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        test::TempDir dir;
        fs::copy(made / "pic.pcx", dir / "pic.pcx");
        fs::copy(made / "shown.85S", dir / "shown.85S");
        const auto r = run_with_full_disk(dir.path(), c.args);
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

} // namespace

namespace {

// With no display at all, nothing asked for Wayland: its library's own
// complaint must not come before ours.
TEST(Reasons, NoDisplayIsOneLineOfOurs) {
    test::TempDir dir;
    test::write_file(dir / "pic.pcx", small_picture());
    test::RunOptions options = in_dir(dir.path(), 10);
    options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"};
    // SDL's X11 client code keeps blocks it cannot give back once unloaded.
    options.env = {"ASAN_OPTIONS=detect_leaks=0"};
    const auto r = test::run_tintcrop({"pic.pcx"}, options);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.err.rfind("tintcrop: no display: neither DISPLAY nor WAYLAND_DISPLAY is set", 0), 0u)
        << r.err;
    EXPECT_EQ(lines(r.err), 1) << r.err;
}

} // namespace

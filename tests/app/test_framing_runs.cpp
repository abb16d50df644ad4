// The whole program without a window: starting from given numbers, the
// options a capture prints to repeat its framing, and the list of keys kept
// out of every file.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include "pcx_fixture.h"
#include "picture_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// 200x120, every pixel unlike its neighbours over 8 greys, so any change of
// which pixel lands where shows in the file; larger than the window.
std::vector<std::uint8_t> big_picture() {
    // Without the x * y / 7 term the pattern would repeat after 8 columns, and a framing off by 8
    // would write the same bytes. In row 1 the term adds 1 or 2 over 8 columns, so that shift
    // shows.
    std::vector<std::uint8_t> pixels(200 * 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
            pixels[y * 200 + x] = static_cast<std::uint8_t>((x + 3 * y + x * y / 7) % 8);
    // Pixels are taken mod 8, so entries past 7 are not used and may stay black.
    std::array<std::uint8_t, 768> palette{};
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 3; ++k) palette[i * 3 + k] = static_cast<std::uint8_t>(i * 36);
    return test::make_pcx(200, 120, pixels, palette);
}

class FramingRuns : public testing::Test {
  protected:
    void SetUp() override {
        test::write_file(dir / "big.pcx", big_picture());
        fs::copy_file(test::source_dir() / "samples" / "rose.pcx", dir / "rose.pcx");
    }
    // Puts the options first, then picture, output and variable. The variable name is stored in
    // the file, so it is the same V in each run; otherwise two captures of one framing would
    // differ. The exit code is left to the caller to check.
    test::RunResult run(std::vector<std::string> args, const std::string& picture, const std::string& out) {
        args.insert(args.end(), {picture, out, "V"});
        test::RunOptions options;
        options.cwd = dir.path();
        return test::run_tintcrop(args, options);
    }
    std::vector<std::uint8_t> file(const std::string& name) { return test::read_file(dir / name); }
    test::TempDir dir;
};

TEST_F(FramingRuns, ThePrintedOptionsRepeatAnyFramingMadeWithKeys) {
    const char* const keys[] = {"left",   "right",    "up",         "down",       "alt+left", "alt+up",
                                "pageup", "pagedown", "pageup",     "pagedown",   "b",        "f",
                                "home",   "kp5",      "right+down", "pageup+left"};
    // The fixed seed brings the same scripts back on a rerun of the same build, so a failure can
    // be repeated and the counts checked at the end hold steady.
    std::mt19937 random(14);
    std::set<std::string> zooms;
    int surrounds = 0;
    for (int framing = 0; framing < 20; ++framing) {
        std::string script;
        for (int steps = 1 + static_cast<int>(random() % 6); steps > 0; --steps)
            script +=
                std::string(keys[random() % std::size(keys)]) + "*" + std::to_string(1 + random() % 40) + " ";
        script += "enter";
        const std::string picture = framing % 2 ? "rose.pcx" : "big.pcx";
        SCOPED_TRACE(picture + ": " + script);

        auto by_keys = run({"--keys", script}, picture, "KEYS.85S");
        ASSERT_EQ(by_keys.exit_code, 0) << by_keys.err;
        // The options read like --at 100,60 --zoom 1, with --surround and its value added where
        // needed. That is at least four arguments, with the zoom's value in repeat[3]; the check
        // below keeps that index in range.
        const std::vector<std::string> repeat = test::repeat_arguments(by_keys.out);
        ASSERT_GE(repeat.size(), 4u) << by_keys.out;
        // The second run presses nothing but Enter, so its framing can come from the printed
        // numbers alone.
        std::vector<std::string> args{"--keys", "enter"};
        args.insert(args.end(), repeat.begin(), repeat.end());
        auto by_numbers = run(args, picture, "NUMBERS.85S");
        ASSERT_EQ(by_numbers.exit_code, 0) << by_numbers.err;
        EXPECT_EQ(file("KEYS.85S"), file("NUMBERS.85S")) << by_keys.out;
        // The numbers must also print back unchanged, or repeating a repeat would drift.
        EXPECT_EQ(test::repeat_arguments(by_numbers.out), repeat);
        zooms.insert(repeat[3]);
        surrounds += std::find(repeat.begin(), repeat.end(), "--surround") != repeat.end();
    }
    // The framings were varied enough to mean something.
    EXPECT_GE(zooms.size(), 8u);
    // Without this, twenty framings with no surround in view would pass and prove nothing about
    // --surround.
    EXPECT_GE(surrounds, 2);
}

TEST_F(FramingRuns, TheSurroundIsRepeatedOnlyWhereItShows) {
    struct Case {
        const char* picture;
        const char* script;
        const char* repeat;
    } cases[] = {
        {"big.pcx", "enter", "--at 100,60 --zoom 1"},
        {"big.pcx", "b enter", "--at 100,60 --zoom 1"}, // the picture covers the window
        {"big.pcx", "b f enter", "--at 100,60 --zoom 0.53334 --surround bright"}, // 120 lines on all 64 rows
        {"rose.pcx", "b enter", "--at 35,23 --zoom 1 --surround bright"},
        {"rose.pcx", "b . b enter", "--at 35,23 --zoom 1"},
    };
    // The fitted case can be worked out: 64 rows / 120 lines is 0.5333, and 200 columns at that
    // zoom take about 107 of the window's 128, so the surround shows at the sides and must be
    // printed. Two presses of b, with a pass between them, end at the dark surround, which is the
    // default and goes unprinted.
    for (const Case& c : cases) {
        auto r = run({"--keys", c.script}, c.picture, "OUT.85S");
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out,
                  std::string("Wrote ./OUT.85S: variable V, 3142 bytes; to repeat: ") + c.repeat + "\n")
            << c.picture << ": " << c.script;
    }
    // Each option does what its key does.
    for (auto [keys, options] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"f enter", {"--zoom", "fit"}},
             {"b enter", {"--surround", "bright"}},
             {"b . b enter", {"--surround", "dark"}},
             {"left*3 up enter", {"--at=115,65"}},
             {"f right*4 enter", {"--zoom=fit", "--at", "80,60"}},
         }) {
        SCOPED_TRACE(keys);
        ASSERT_EQ(run({"--keys", keys}, "rose.pcx", "KEYS.85S").exit_code, 0);
        std::vector<std::string> args{"--keys", "enter"};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_EQ(run(args, "rose.pcx", "NUMBERS.85S").exit_code, 0);
        // These two anchors start from the big picture's middle, 100,60, and move 5 pixels a pass:
        // left*3 up gives 115,65 and right*4 gives 80,60. They do not fit the rose picture, so
        // these runs overwrite both files before the comparison below.
        if (keys.rfind("left", 0) == 0 || keys.rfind("f right", 0) == 0) {
            // Anchors given for the big picture's framings.
            ASSERT_EQ(run({"--keys", keys}, "big.pcx", "KEYS.85S").exit_code, 0);
            ASSERT_EQ(run(args, "big.pcx", "NUMBERS.85S").exit_code, 0);
        }
        EXPECT_EQ(file("KEYS.85S"), file("NUMBERS.85S"));
    }
}

TEST_F(FramingRuns, ValuesThatCannotBeAFramingAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--zoom", "0"}, "out of range; the zoom goes from 0.0603 to 4.10938, or fit"},
        {{"--zoom", "4.2"}, "out of range"},
        {{"--zoom", "0.0602"}, "out of range"},
        {{"--zoom", "abc"}, "not a decimal number"},
        {{"--zoom", "-1"}, "not a decimal number"},
        {{"--zoom", "1,5"}, "not a decimal number"},
        {{"--at", "1"}, "is not X,Y"},
        {{"--at", "3000000000,0"}, "from -2147483648 to 2147483647"},
        {{"--at", "1,2,3"}, "is not X,Y"},
        // A picture at its own size has a 16-bit anchor: never changed to fit it.
        {{"--at", "99999,5"},
         "--at 99999,5: out of range; for a picture within 2048x1024 each number goes "
         "from -32768 to 32767"},
        {{"--at", "32768,0"}, "out of range"},
        {{"--at", "0,-32769"}, "out of range"},
        {{"--zoom", "1", "--at", "-40000,-40000"}, "out of range"},
        {{"--surround", "grey"}, "give dark or bright"},
    };
    // A refused value must stop the run before anything is written: status 255, an empty standard
    // output and one line on standard error that names the trouble.
    for (const Case& c : cases) {
        std::vector<std::string> args{"--keys", "enter"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = run(args, "rose.pcx", "OUT.85S");
        EXPECT_EQ(r.exit_code, 255) << c.says;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("tintcrop: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(dir / "OUT.85S"));
    }
    // The bounds themselves are zooms the keys reach.
    for (const char* zoom : {"0.0603", "4.10938"}) {
        auto r = run({"--keys", "enter", "--zoom", zoom}, "rose.pcx", "OUT.85S");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // The newline in the expected text shows that the zoom is printed as typed, with no digits
        // added and no option after it.
        EXPECT_NE(r.out.find(std::string("--zoom ") + zoom + "\n"), std::string::npos) << r.out;
    }
    // Each number is tried at both ends of the 16-bit range, and must print back without being
    // clamped.
    for (const char* at : {"-32768,32767", "32767,-32768"}) {
        auto r = run({"--keys", "enter", "--at", at}, "rose.pcx", "OUT.85S");
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_NE(r.out.find(std::string("--at ") + at + " --zoom 1\n"), std::string::npos) << r.out;
    }
    // A photo reduced to fit is framed in the file's own pixels, which go
    // past 16 bits.
    ASSERT_EQ(test::run_pillow("import sys, os\nfrom PIL import Image\n"
                               "Image.new('L', (4000, 40)).save(os.path.join(sys.argv[1], 'long.png'))\n",
                               {dir.path().string()})
                  .exit_code,
              0);
    // At 4000 columns the picture is over the 2048 limit, so 99999 is accepted here although the
    // rose picture refuses it.
    auto r = run({"--keys", "enter", "--at", "99999,20", "--zoom", "1"}, "long.png", "LONG.85S");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("--at 99999,20 --zoom 1\n"), std::string::npos) << r.out;
}

TEST_F(FramingRuns, TheKeysListNeverReachesTheFileOrThePreview) {
    // Each script gets a folder of its own for the capture, the preview and the screenshots, so
    // that the same names can be compared across folders.
    auto capture = [&](const std::string& script, const std::string& shots) {
        fs::create_directory(dir / shots);
        auto r = run({"--keys", script, "--preview", shots + "/P.png", "--screenshots", shots}, "big.pcx",
                     shots + "/OUT.85S");
        EXPECT_EQ(r.exit_code, 0) << script << r.err;
    };
    capture("enter", "plain");
    capture("f1 . enter", "help");          // the list shows in the last frame of the view
    capture("f1 . esc . enter", "escaped"); // Esc closes the list and does not end the run
    capture("f1 . f1 . enter", "closed");
    for (const char* shots : {"help", "escaped", "closed"}) {
        SCOPED_TRACE(shots);
        for (const char* name : {"OUT.85S", "P.png", "preview.png"})
            EXPECT_EQ(file(std::string(shots) + "/" + name), file(std::string("plain/") + name)) << name;
    }
    // This difference proves that the list was on screen; without it the equal files above would
    // say nothing.
    EXPECT_NE(file("help/view.png"), file("plain/view.png")) << "the list was asked for";
    EXPECT_EQ(file("escaped/view.png"), file("plain/view.png"));
    EXPECT_EQ(file("closed/view.png"), file("plain/view.png"));
}

// Undo and redo by their script names: a framing stepped back to writes the
// file that framing writes; Shift+arrows go 25 pixels a frame.
TEST_F(FramingRuns, UndoRedoAndShiftArrowsByScript) {
    const struct {
        const char* keys;
        const char* same_as;
    } cases[] = {
        {"f . ctrl+z enter", "enter"},
        {"left*3 f . backspace enter", "left*3 enter"},
        {"left*3 f . backspace . backspace . ctrl+shift+z enter", "left*3 enter"},
        {"f . ctrl+z . ctrl+shift+z enter", "f enter"},
        {"f . z enter", "f enter"}, // Z alone is nothing
        {"shift+left*2 enter", "left*10 enter"},
        {"shift+up+alt enter", "alt+up enter"},
    };
    // Shift+Left for 2 passes moves 2 * 25 = 50 pixels, as 10 passes of 5 do. In the third case
    // the first Backspace undoes f, the second goes back past left*3, and the redo returns to it.
    // With Alt held as well, Shift changes nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(run({"--keys", c.keys}, "big.pcx", "KEYS.85S").exit_code, 0);
        ASSERT_EQ(run({"--keys", c.same_as}, "big.pcx", "SAME.85S").exit_code, 0);
        EXPECT_EQ(file("KEYS.85S"), file("SAME.85S"));
    }
}

} // namespace

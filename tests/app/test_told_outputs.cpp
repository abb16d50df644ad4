// What the user is told about the files a run writes besides the picture's
// .85S: the screenshots (their folder looked at before the view opens, a
// later failure saying whether the .85S was written), the chart and --show's
// preview (each failure one line on standard error, --no-clobber worded as
// the picture's run words it), and options that would change nothing.
// Real runs of the program on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

fs::path sample(const char* name) { return test::source_dir() / "samples" / name; }

class Told : public ::testing::Test {
  protected:
    void SetUp() override { fs::copy(sample("rose.pcx"), dir / "rose.pcx"); }
    test::RunResult run(const std::vector<std::string>& args) {
        test::RunOptions options;
        options.cwd = dir.path();
        return test::run_tintcrop(args, options);
    }
    test::TempDir dir;
};

} // namespace

// The folder is refused before the view opens, so no framing is lost to it.
TEST_F(Told, AScreenshotFolderThatCannotTakeThemIsRefusedFirst) {
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"--keys", "enter", "--screenshots", "afile", "rose.pcx", "SS.85S"},
         "tintcrop: afile: not a folder, so the screenshots cannot go there\n"},
        {{"--keys", "enter", "--screenshots", "nodir", "rose.pcx", "SS.85S"},
         "tintcrop: nodir: no such folder for the screenshots; make it first\n"},
        {{"--keys", "enter", "--screenshots", "afile/sub", "rose.pcx", "SS.85S"},
         "tintcrop: afile/sub: cannot reach the screenshots' folder: Not a directory\n"},
        {{"--show", "R.85S", "--keys", ".", "--screenshots", "afile"},
         "tintcrop: afile: not a folder, so the screenshots cannot go there\n"},
    };
    test::write_file(dir / "afile", std::string());
    ASSERT_EQ(run({"--keys", "enter", "rose.pcx", "R.85S"}).exit_code, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[3]);
        const auto r = run(c.args);
        EXPECT_EQ(r.exit_code, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(dir / "SS.85S"));
    }
}

// A screenshot that fails once the view is up (here: its name is a link into
// a folder that is not there) costs only itself; both outputs say whether the
// .85S was written.
TEST_F(Told, ALaterScreenshotFailureSaysWhetherThe85SWasWritten) {
    struct Case {
        const char* what;
        const char* keys;
        const char* broken; // the screenshot whose name leads nowhere
        bool written;
        const char* out;
        const char* err;
    } cases[] = {
        {"the view's, then Enter", "enter", "view.png", true,
         "Error: Cannot write the screenshot shots/view.png: No such file or directory (SS.85S was "
         "written)\n",
         "tintcrop: shots/view.png: No such file or directory (SS.85S was written)\n"},
        {"the view's, then Esc", "esc", "view.png", false,
         "Error: Cannot write the screenshot shots/view.png: No such file or directory (SS.85S was not "
         "written)\n",
         "tintcrop: shots/view.png: No such file or directory (SS.85S was not written)\n"},
        {"the preview's", "enter", "preview.png", true,
         "Error: Cannot write the screenshot shots/preview.png: No such file or directory (SS.85S was "
         "written)\n",
         "tintcrop: shots/preview.png: No such file or directory (SS.85S was written)\n"},
    };
    test::RunOptions plain;
    plain.cwd = dir.path();
    ASSERT_EQ(test::run_tintcrop({"--keys", "enter", "rose.pcx", "RS"}, plain).exit_code, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir / "shots");
        fs::remove(dir / "SS.85S");
        fs::create_directory(dir / "shots");
        fs::create_symlink("../missing/x.png", dir / "shots" / c.broken);
        const auto r = run({"--keys", c.keys, "--screenshots", "shots", "rose.pcx", "SS.85S"});
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        ASSERT_EQ(fs::exists(dir / "SS.85S"), c.written);
        if (c.written) {
            EXPECT_EQ(test::read_file(dir / "SS.85S").size(), test::read_file(dir / "RS.85S").size());
        }
    }
}

// --chart and --show's preview: one stderr line for every failure, and a
// file --no-clobber keeps is told as a picture's run tells it, before
// anything is written.
TEST_F(Told, ChartAndShowFailuresAreToldOnStandardError) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--chart", "full.85S"},
         4,
         "Error: Cannot write full.85S: No space left on device\n",
         "tintcrop: full.85S: No space left on device\n"},
        {{"--chart", "no/such/X.85S"},
         4,
         "Error: Cannot write no/such/X.85S: No such file or directory\n",
         "tintcrop: no/such/X.85S: No such file or directory\n"},
        {{"--chart", "C.85S", "--preview", "no/such/c.png"},
         4,
         "Error: Cannot write the preview no/such/c.png: No such file or directory (C.85S was written)\n",
         "tintcrop: no/such/c.png: No such file or directory\n"},
        {{"--chart", "existing.85S", "--no-clobber"},
         4,
         "",
         "tintcrop: existing.85S: exists, and --no-clobber keeps it\n"},
        {{"--chart", "N.85S", "--preview", "show.png", "--no-clobber"},
         4,
         "",
         "tintcrop: show.png: exists, and --no-clobber keeps it\n"},
        {{"--show", "existing.85S", "--preview", "show.png", "--no-clobber"},
         4,
         "",
         "tintcrop: show.png: exists, and --no-clobber keeps it\n"},
    };
    fs::create_symlink("/dev/full", dir / "full.85S");
    ASSERT_EQ(run({"--keys", "enter", "rose.pcx", "existing.85S"}).exit_code, 0);
    ASSERT_EQ(run({"--show", "existing.85S", "--preview", "show.png"}).exit_code, 0);
    const auto existing = test::read_file(dir / "existing.85S");
    const auto shown = test::read_file(dir / "show.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const auto r = run(c.args);
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(test::read_file(dir / "existing.85S"), existing);
    EXPECT_EQ(test::read_file(dir / "show.png"), shown);
    EXPECT_FALSE(fs::exists(dir / "N.85S")); // kept by --no-clobber before the chart was written
}

// --chart --preview writes the chart's PNG, the same one --show writes of
// the chart file, in either look.
TEST_F(Told, ChartPreviewIsTheShownChart) {
    for (const char* look : {"classic", "lcd"}) {
        SCOPED_TRACE(look);
        const auto chart = run({"--chart", "C1.85S", "--preview", "cp.png", "--look", look});
        ASSERT_EQ(chart.exit_code, 0) << chart.err;
        EXPECT_EQ(chart.out + chart.err, "");
        ASSERT_EQ(run({"--show", "C1.85S", "--preview", "ref.png", "--look", look}).exit_code, 0);
        int width = 0, height = 0;
        EXPECT_FALSE(test::read_png(dir / "cp.png", 3, width, height).empty());
        EXPECT_EQ(width, 128);
        EXPECT_EQ(height, 64);
        EXPECT_EQ(test::read_file(dir / "cp.png"), test::read_file(dir / "ref.png"));
    }
}

// Options that would do nothing in the run asked for are refused, and
// nothing is written.
TEST_F(Told, OptionsThatWouldBeIgnoredAreRefused) {
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"--show", "P.85S", "--zoom", "2", "--at", "3,3"},
         "tintcrop: --show frames nothing; it takes no --at, --zoom or --surround\n"},
        {{"--show", "P.85S", "--preview", "p.png", "--surround", "bright"},
         "tintcrop: --show frames nothing; it takes no --at, --zoom or --surround\n"},
        {{"--chart", "C2.85S", "--at", "3,3"},
         "tintcrop: --chart frames nothing; it takes no --at, --zoom or --surround\n"},
        {{"--show", "P.85S", "--preview", "p.png", "--dither", "bayer"},
         "tintcrop: --show converts no picture; it takes no --brightness, --contrast, --gamma, --dither, "
         "--tone or --auto-levels\n"},
        {{"--chart", "C2.85S", "--auto-levels"},
         "tintcrop: --chart converts no picture; it takes no --brightness, --contrast, --gamma, --dither, "
         "--tone or --auto-levels\n"},
        {{"--jobs", "2", "--keys", "enter", "rose.pcx", "J"},
         "tintcrop: --jobs 2: only a --batch runs pictures at once\n"},
        {{"--jobs=1", "--chart", "C2.85S"}, "tintcrop: --jobs 1: only a --batch runs pictures at once\n"},
        {{"--jobs", "007", "rose.pcx", "J"}, "tintcrop: --jobs 7: only a --batch runs pictures at once\n"},
        {{"--names", "as-is", "rose.pcx", "J"}, "tintcrop: --names: only a --batch names many pictures\n"},
        {{"--contact-sheet", "s.png", "--show", "P.85S"},
         "tintcrop: --contact-sheet: only a --batch names many pictures\n"},
        {{"--show", "P.85S", "--send", "silverlink"},
         "tintcrop: --show sends nothing; it takes no --send or --calc\n"},
        // A mode's refusals go in one order: the send before the framing.
        {{"--chart", "C2.85S", "--zoom", "2", "--calc", "ti86"},
         "tintcrop: --chart sends nothing; it takes no --send or --calc\n"},
        {{"--batch", "out", "--screenshots", ".", "rose.pcx"},
         "tintcrop: --batch frames without a window by --at and --zoom; it takes no --keys, --show or "
         "--screenshots\n"},
        {{"--send", "silverlink", "P.85S", "--preview", "p.png"},
         "tintcrop: --send with calculator files sends them as they are; it takes no picture options\n"},
        {{"--send", "silverlink", "P.85S", "--zoom", "2", "--jobs", "3"},
         "tintcrop: --jobs 3: only a --batch runs pictures at once\n"},
    };
    ASSERT_EQ(run({"--keys", "enter", "rose.pcx", "P.85S"}).exit_code, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const auto r = run(c.args);
        EXPECT_EQ(r.exit_code, 255);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    for (const char* name : {"p.png", "C2.85S", "J.85S", "s.png", "out"})
        EXPECT_FALSE(fs::exists(dir / name)) << name;
}

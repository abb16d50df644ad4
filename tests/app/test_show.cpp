// --show: a .85S file checked and shown, or its preview written, through the
// real program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calcfile/ti85.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Drives --show through the real binary: a capture run first makes a .85S file from the sample
// picture, then a second run reads that file back and its output is compared with the first run's.
// Each test gets a fresh fixture and so its own folder, which is the working directory of its
// runs; file names can therefore stay relative, while the sample is given by its full path.
// Captures are asserted first, since the later steps need their files.
class Show : public testing::Test {
  protected:
    test::RunResult run(const std::vector<std::string>& args) {
        test::RunOptions options;
        options.cwd = dir.path();
        return test::run_tintcrop(args, options);
    }
    static std::string rose() { return (test::source_dir() / "samples" / "rose.pcx").string(); }
    test::TempDir dir;
};

// What --show writes is what the capture wrote when the file was made.
TEST_F(Show, PreviewEqualsTheOneWrittenWithTheFile) {
    for (const char* script : {"enter", "pageup*12 left*4 enter", "pagedown*30 b enter"}) {
        SCOPED_TRACE(script);
        ASSERT_EQ(run({"--keys", script, "--preview", "made.png", rose(), "R.85S", "rose"}).exit_code, 0);
        // Without this a round that wrote no preview could be compared with the picture left by
        // the round before. Removing a file that is not there, as in the first round, is no error.
        fs::remove(dir / "shown.png");
        auto r = run({"--show", "R.85S", "--preview", "shown.png"});
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(test::read_file(dir / "shown.png"), test::read_file(dir / "made.png"));
    }
}

TEST_F(Show, ShownHeadlessOnThePreviewScreen) {
    fs::create_directory(dir / "made");
    fs::create_directory(dir / "shown");
    ASSERT_EQ(run({"--keys", "enter", "--screenshots", "made", rose(), "R.85S", "rose"}).exit_code, 0);
    auto r = run({"--show", "R.85S", "--keys", ".", "--screenshots", "shown"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    // The same screen but for the line under the name.
    auto made = test::read_file(dir / "made" / "preview.png");
    auto shown = test::read_file(dir / "shown" / "preview.png");
    // Needed beside the comparison below, which an empty picture would pass as well.
    EXPECT_FALSE(shown.empty());
    EXPECT_NE(made, shown);
}

TEST_F(Show, RefusalsAndWarnings) {
    ASSERT_EQ(run({"--keys", "enter", rose(), "R.85S", "rose"}).exit_code, 0);
    auto good = test::read_file(dir / "R.85S");
    // The first 100 bytes of a good file, so the start is genuine and the fault found must be the
    // missing rest.
    auto cut = std::vector<std::uint8_t>(good.begin(), good.begin() + 100);
    test::write_file(dir / "cut.85S", cut);
    auto r = run({"--show", "cut.85S"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Error: cut.85S is not a readable .85S picture\n");
    EXPECT_EQ(r.err.rfind("tintcrop: cut.85S: truncated", 0), 0u) << r.err;

    r = run({"--show", "missing.85S"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;

    // The writer refuses an empty name; another tool may have written one.
    std::vector<std::uint8_t> white(128 * 64, 7);
    // Built with the encoder directly: 128 * 64 pixels, one byte each, all at level 7, in rows 128
    // bytes apart.
    test::write_file(dir / "noname.85S", encode_85s("", {white.data(), 128}));
    r = run({"--show", "noname.85S", "--preview", "n.png"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("no name"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir / "n.png"));

    // The output is the file being shown, so it must be refused before writing; `good`, read
    // before any of this, proves the bytes unchanged.
    EXPECT_EQ(run({"--show", "R.85S", "--preview", "R.85S"}).exit_code, 255);
    EXPECT_EQ(test::read_file(dir / "R.85S"), good) << "the shown file was overwritten";
    EXPECT_EQ(run({"--show", "R.85S", rose()}).exit_code, 255);
}

} // namespace

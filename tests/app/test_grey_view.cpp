// The greys through the real program: the live grey view shows exactly what
// Enter writes, the tone and dither options and keys, and that the defaults
// give the files they always did.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "calcfile/ti85_read.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class GreyRuns : public testing::Test {
  protected:
    void SetUp() override { fs::copy_file(test::source_dir() / "samples" / "rose.pcx", dir / "rose.pcx"); }
    test::RunResult run(std::vector<std::string> args, const std::string& out = "OUT") {
        args.insert(args.end(), {"rose.pcx", out, "V"});
        test::RunOptions options;
        options.cwd = dir.path();
        return test::run_tintcrop(args, options);
    }
    std::vector<std::uint8_t> file(const std::string& name) { return test::read_file(dir / name); }
    // The levels of a written .85S file.
    std::vector<std::uint8_t> levels_of(const std::string& name) {
        Ti85Picture picture;
        const auto bytes = file(name);
        EXPECT_EQ(decode_85s(bytes.data(), bytes.size(), picture).status, Ti85ReadStatus::ok);
        return {picture.levels.begin(), picture.levels.end()};
    }
    // The window of a 640x400 screenshot read back as levels through the
    // preview's greys; 255 for a pixel in no grey.
    std::vector<std::uint8_t> window_of_screenshot(const fs::path& png) {
        int width = 0, height = 0;
        const std::vector<std::uint8_t> rgb = test::read_png(png, 3, width, height);
        if (width != 640 || height != 400) return {};
        const std::uint8_t greys[8] = {0, 32, 65, 97, 130, 162, 194, 255};
        std::vector<std::uint8_t> levels;
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 128; ++c) {
                const std::uint8_t* p = &rgb[(((69 + r) * 2) * width + (97 + c) * 2) * 3];
                std::uint8_t level = 255;
                for (std::uint8_t k = 0; k < 8; ++k)
                    if (p[0] == greys[k] && p[1] == greys[k] && p[2] == greys[k]) level = k;
                levels.push_back(level);
            }
        return levels;
    }
    test::TempDir dir;
};

TEST_F(GreyRuns, TheDefaultsGiveTheFilesTheyAlwaysDid) {
    for (const char* script : {"enter", "pageup*12 left*4 enter", "pagedown*30 b enter", "g enter"}) {
        SCOPED_TRACE(script);
        ASSERT_EQ(run({"--keys", script}, "A").exit_code, 0);
        auto r = run(
            {"--keys", script, "--dither", "none", "--brightness", "0", "--contrast", "1", "--gamma", "1"},
            "B");
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(file("A.85S"), file("B.85S"));
        EXPECT_EQ(r.out.find("--dither"), std::string::npos) << "defaults printed: " << r.out;
    }
    // Identity settings with the view's own key script left as it was: the
    // last frame of the view is the picture, not greys.
    ASSERT_EQ(run({"--keys", "g g enter"}, "C").exit_code, 0);
    EXPECT_EQ(file("A.85S"), file("C.85S"));
}

// The grey view's window is the file's window, pixel for pixel, for every
// dither mode and a few tones, whether set by option or by key.
TEST_F(GreyRuns, TheGreyViewShowsWhatEnterWrites) {
    struct Case {
        std::vector<std::string> options;
        const char* keys;
    } cases[] = {
        {{}, "g"},
        {{"--dither", "floyd-steinberg"}, "g"},
        {{"--dither", "atkinson", "--contrast", "1.5"}, "g"},
        {{"--dither", "bayer", "--gamma", "0.6"}, "pageup*5 g"},
        {{"--brightness", "-20"}, "g left*3"},
        {{}, "g d d ] ] = 0"}, // atkinson, brighter, more contrast, lighter mid-tones by key
    };
    fs::create_directory(dir / "shots");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::vector<std::string> args{"--keys", std::string(c.keys) + " . enter", "--screenshots", "shots"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto r = run(args);
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(window_of_screenshot(dir / "shots" / "view.png"), levels_of("OUT.85S"));
        // The printed options give the same file again without the keys.
        std::vector<std::string> again{"--keys", "enter"};
        for (const std::string& a : test::repeat_arguments(r.out)) again.push_back(a);
        ASSERT_EQ(run(again, "AGAIN").exit_code, 0) << r.out;
        EXPECT_EQ(file("AGAIN.85S"), file("OUT.85S")) << r.out;
    }
}

TEST_F(GreyRuns, OptionsDoWhatTheySay) {
    ASSERT_EQ(run({"--keys", "enter", "--brightness", "63"}, "W").exit_code, 0);
    for (std::uint8_t level : levels_of("W.85S")) ASSERT_EQ(level, 7);
    ASSERT_EQ(run({"--keys", "enter", "--brightness", "-63"}, "K").exit_code, 0);
    for (std::uint8_t level : levels_of("K.85S")) ASSERT_EQ(level, 0);
    ASSERT_EQ(run({"--keys", "enter"}, "PLAIN").exit_code, 0);
    for (const char* mode : {"floyd-steinberg", "atkinson", "bayer"}) {
        ASSERT_EQ(run({"--keys", "enter", "--dither", mode}, "D").exit_code, 0) << mode;
        EXPECT_NE(file("D.85S"), file("PLAIN.85S")) << mode;
    }
}

TEST_F(GreyRuns, BadValuesAreRefused) {
    const std::vector<std::vector<std::string>> cases = {
        {"--contrast", "0"},    {"--gamma", "x"},   {"--dither", "foo"},
        {"--brightness", "64"}, {"--gamma", "4.5"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--keys", "enter"};
        args.insert(args.end(), c.begin(), c.end());
        auto r = run(args);
        EXPECT_EQ(r.exit_code, 255) << c[0] << " " << c[1];
        EXPECT_NE(r.err.find(c[0]), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "OUT.85S"));
    }
}

} // namespace

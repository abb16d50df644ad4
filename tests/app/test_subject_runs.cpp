// --at auto and the S key through the whole program, on real files: JPEG
// composites (a detailed patch on a plain background) written by Pillow, and
// PCX files. The window holds the subject; the repeat line gives the same
// bytes without auto; a single run, the S key and a batch agree; pictures
// with no subject are framed at the centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "calcfile/ti85_read.h"
#include "capture/subject.h"
#include "pcx_fixture.h"
#include "picture_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

struct Rect {
    int left, top, width, height;
};

// Each pixel of the subject from a block of 8x8 in a random colour, the
// rest a plain grey-blue that lightens downwards.
std::vector<std::uint8_t> composite_rgb(int w, int h, Rect s) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    std::uint32_t seed = 5;
    std::vector<std::uint8_t> blocks(1 << 14);
    for (std::uint8_t& b : blocks) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
            const bool in = x >= s.left && y >= s.top && x < s.left + s.width && y < s.top + s.height;
            for (int k = 0; k < 3; ++k)
                p[k] = in ? blocks[((y / 8 * 512 + x / 8) * 3 + k) % blocks.size()]
                          : static_cast<std::uint8_t>(140 + 10 * k + 40 * y / h);
        }
    return rgb;
}

void write_jpeg(const fs::path& path, int w, int h, const std::vector<std::uint8_t>& rgb) {
    const fs::path raw = path.string() + ".rgb";
    test::write_file(raw, rgb);
    const auto r = test::run_pillow("import sys\nfrom PIL import Image\n"
                                    "Image.frombytes('RGB', (int(sys.argv[2]), int(sys.argv[3])),"
                                    " open(sys.argv[1], 'rb').read()).save(sys.argv[4], quality=92)",
                                    {raw.string(), std::to_string(w), std::to_string(h), path.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    fs::remove(raw);
}

struct Framed {
    int x = 0, y = 0;
    double zoom = 0;
    std::vector<std::string> repeat;
};

Framed framed(const std::string& out) {
    Framed f;
    f.repeat = test::repeat_arguments(out);
    if (f.repeat.size() < 4) return f;
    std::sscanf(f.repeat[1].c_str(), "%d,%d", &f.x, &f.y);
    f.zoom = std::stod(f.repeat[3]);
    return f;
}

double share_inside(const Framed& f, Rect s) {
    const double hw = 64 / f.zoom, hh = 32 / f.zoom;
    const double w = std::min<double>(s.left + s.width, f.x + hw) - std::max<double>(s.left, f.x - hw);
    const double h = std::min<double>(s.top + s.height, f.y + hh) - std::max<double>(s.top, f.y - hh);
    return w <= 0 || h <= 0 ? 0 : w * h / (double{1} * s.width * s.height);
}

class SubjectRuns : public testing::Test {
  protected:
    test::RunResult run(std::vector<std::string> args, const std::string& picture, const std::string& out) {
        args.insert(args.end(), {(dir / picture).string(), (dir / out).string(), "V"});
        return test::run_tintcrop(args);
    }
    std::vector<std::uint8_t> file(const std::string& name) { return test::read_file(dir / name); }
    test::TempDir dir;
};

TEST_F(SubjectRuns, SingleRunKeyAndBatchFrameTheSubjectAlike) {
    if (!test::have_pillow()) GTEST_SKIP() << "Pillow is not installed";
    struct Case {
        const char* name;
        int width, height;
        Rect subject;
        const char* zoom;
    } cases[] = {
        {"portrait_high", 1200, 1600, {300, 120, 500, 360}, "fill"},
        {"portrait_low", 1200, 1600, {350, 1150, 450, 330}, "fill"},
        {"landscape_left", 1600, 1200, {80, 700, 300, 200}, "0.2"},
        {"landscape_right", 1600, 1200, {1150, 150, 320, 180}, "0.2"},
    };
    fs::create_directory(dir / "out");
    std::vector<std::string> batch{"--batch", (dir / "out").string(), "--at", "auto"};
    for (const Case& c : cases) {
        write_jpeg(dir / (std::string(c.name) + ".jpg"), c.width, c.height,
                   composite_rgb(c.width, c.height, c.subject));
        if (std::string(c.zoom) == "fill") batch.push_back((dir / (std::string(c.name) + ".jpg")).string());
    }
    const test::RunResult batched = test::run_tintcrop(batch);
    ASSERT_EQ(batched.exit_code, 0) << batched.err;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string picture = std::string(c.name) + ".jpg";
        const auto single = run({"--keys", "enter", "--at", "auto", "--zoom", c.zoom}, picture, "AUTO.85S");
        ASSERT_EQ(single.exit_code, 0) << single.err;
        const Framed f = framed(single.out);
        ASSERT_EQ(f.repeat.size(), 4u) << single.out;
        EXPECT_GE(share_inside(f, c.subject), 0.95) << single.out;

        // The numbers printed give the same file without auto.
        std::vector<std::string> args{"--keys", "enter"};
        args.insert(args.end(), f.repeat.begin(), f.repeat.end());
        const auto repeated = run(args, picture, "REPEAT.85S");
        ASSERT_EQ(repeated.exit_code, 0) << repeated.err;
        EXPECT_EQ(file("AUTO.85S"), file("REPEAT.85S"));
        EXPECT_EQ(test::repeat_arguments(repeated.out), f.repeat);

        // S in the window at the same zoom frames it the same.
        const auto key = run({"--keys", "s enter", "--zoom", c.zoom}, picture, "KEY.85S");
        ASSERT_EQ(key.exit_code, 0) << key.err;
        EXPECT_EQ(test::repeat_arguments(key.out), f.repeat);
        EXPECT_EQ(file("AUTO.85S"), file("KEY.85S"));

        // A batch reads the JPEG as the window does: the same framing, and
        // the same levels (its variable is named after the file).
        if (std::string(c.zoom) != "fill") continue;
        const std::string said = "from " + (dir / picture).string();
        const std::size_t line = batched.out.find(said);
        ASSERT_NE(line, std::string::npos) << batched.out;
        EXPECT_EQ(framed(batched.out.substr(line)).repeat, f.repeat) << batched.out;
        const std::size_t wrote = batched.out.rfind("Wrote ", line) + 6;
        Ti85Picture single_levels, batch_levels;
        ASSERT_EQ(read_85s_file((dir / "AUTO.85S").string(), single_levels).status, Ti85ReadStatus::ok);
        ASSERT_EQ(read_85s_file(batched.out.substr(wrote, line - 1 - wrote), batch_levels).status,
                  Ti85ReadStatus::ok);
        EXPECT_EQ(batch_levels.levels, single_levels.levels);
    }
}

TEST_F(SubjectRuns, NoSubjectMeansTheCentreAndAPcxStaysInItsRange) {
    // Even stripes, and one colour: the same file as the centred framing.
    std::array<std::uint8_t, 768> palette{};
    for (int i = 0; i < 256; ++i)
        palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> stripes(320 * 200), plain(320 * 200, 128);
    for (std::size_t i = 0; i < stripes.size(); ++i) stripes[i] = (i % 320) / 5 % 2 ? 255 : 0;
    test::write_file(dir / "stripes.pcx", test::make_pcx(320, 200, stripes, palette));
    test::write_file(dir / "plain.pcx", test::make_pcx(320, 200, plain, palette));
    for (const char* picture : {"stripes.pcx", "plain.pcx"}) {
        SCOPED_TRACE(picture);
        const auto automatic = run({"--keys", "enter", "--at", "auto"}, picture, "AUTO.85S");
        const auto centred = run({"--keys", "enter"}, picture, "CENTRE.85S");
        ASSERT_EQ(automatic.exit_code, 0) << automatic.err;
        EXPECT_EQ(test::repeat_arguments(automatic.out), test::repeat_arguments(centred.out));
        EXPECT_EQ(file("AUTO.85S"), file("CENTRE.85S"));
    }
    // A plain photo: the centre that fill gives.
    if (test::have_pillow()) {
        write_jpeg(dir / "plain.jpg", 1600, 1200, composite_rgb(1600, 1200, {0, 0, 0, 0}));
        const auto automatic =
            run({"--keys", "enter", "--at", "auto", "--zoom", "fill"}, "plain.jpg", "AUTO.85S");
        const auto centred = run({"--keys", "enter", "--zoom", "fill"}, "plain.jpg", "CENTRE.85S");
        ASSERT_EQ(automatic.exit_code, 0) << automatic.err;
        EXPECT_EQ(test::repeat_arguments(automatic.out), test::repeat_arguments(centred.out));
        EXPECT_EQ(file("AUTO.85S"), file("CENTRE.85S"));
    }
    // A PCX with a detailed corner: framed at zoom 1 (a PCX's start) with
    // the window on the corner, inside the picture.
    std::vector<std::uint8_t> corner(320 * 200, 40);
    std::uint32_t seed = 3;
    for (int y = 140; y < 195; ++y)
        for (int x = 200; x < 310; ++x)
            corner[y * 320 + x] = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    test::write_file(dir / "corner.pcx", test::make_pcx(320, 200, corner, palette));
    const auto automatic = run({"--keys", "enter", "--at", "auto"}, "corner.pcx", "AUTO.85S");
    ASSERT_EQ(automatic.exit_code, 0) << automatic.err;
    const Framed f = framed(automatic.out);
    EXPECT_EQ(f.repeat[3], "1");
    EXPECT_GE(share_inside(f, {200, 140, 110, 55}), 0.95) << automatic.out;
    EXPECT_TRUE(f.x >= 64 && f.x <= 320 - 64 && f.y >= 32 && f.y <= 200 - 32) << automatic.out;
    const auto key = run({"--keys", "s enter"}, "corner.pcx", "KEY.85S");
    EXPECT_EQ(test::repeat_arguments(key.out), f.repeat);
}

} // namespace

// Pictures as phones and scanners write them: HEIC and AVIF made by
// libheif's own encoder, TIFF by ImageMagick. Each copy of one photograph
// must give the grey levels of its PNG copy within one level; TIFF's
// orientation tag stands the picture upright as ImageMagick turns it; a
// picture with an alpha plane lies over white.
#include <gtest/gtest.h>

#include <cstdlib>

#include "image/decode/decode_picture.h"
#include "image/greys/greys.h"
#include "picture_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using Loaded = test::LoadedPicture;
Loaded load(const fs::path& path) { return test::load_picture_file(path); }

// Grey level 0..7 of pixel i with the default tone.
int level(const Loaded& l, std::size_t i) {
    static const GreyTables tables = make_grey_tables(GreySettings{});
    const std::uint8_t* c = &l.palette[3 * std::size_t{l.indices[i]}];
    return tables.level[c[0] + c[1] + c[2]];
}

bool sh(const std::string& command, const fs::path& cwd) {
    test::RunOptions options;
    options.cwd = cwd;
    return test::run("/bin/sh", {"/bin/sh", "-c", command}, options).exit_code == 0;
}

struct LevelDifference {
    std::size_t over_one = 0; // pixels more than one level apart
    double mean = 0;
};

LevelDifference compare_levels(const Loaded& a, const Loaded& b) {
    LevelDifference d;
    double sum = 0;
    for (std::size_t i = 0; i < a.indices.size(); ++i) {
        const int diff = std::abs(level(a, i) - level(b, i));
        d.over_one += diff > 1;
        sum += diff;
    }
    d.mean = a.indices.empty() ? 0 : sum / static_cast<double>(a.indices.size());
    return d;
}

void need(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
        if (!test::have_program(tool)) GTEST_SKIP() << "needs " << tool;
}

TEST(PhonePictures, CopiesOfAPhotographGiveItsLevels) {
    need({"heif-enc", "convert"});
    test::TempDir dir;
    const fs::path photo = fs::path(TINTCROP_SOURCE_DIR) / "samples" / "coffee.png";
    struct Copy {
        const char* name;
        const char* command; // IN the PNG, OUT the copy
        PictureFormat format;
    } copies[] = {
        {"photo.heic", "heif-enc -q 90 -o OUT IN", PictureFormat::heic},
        {"photo.avif", "heif-enc -A -q 90 -o OUT IN", PictureFormat::avif},
        {"photo.tif", "convert IN -compress lzw OUT", PictureFormat::tiff},
        {"photo-16.tif", "convert IN -depth 16 OUT", PictureFormat::tiff},
        {"photo-pages.tif", "convert IN IN OUT", PictureFormat::tiff},
    };
    const Loaded png = load(photo);
    ASSERT_EQ(png.result.status, PictureStatus::ok) << png.result.reason;
    for (const Copy& c : copies) {
        SCOPED_TRACE(c.name);
        std::string command = c.command;
        for (std::size_t at; (at = command.find("IN")) != std::string::npos;)
            command.replace(at, 2, photo.string());
        command.replace(command.find("OUT"), 3, c.name);
        ASSERT_TRUE(sh(command + " >/dev/null", dir.path())) << command;
        const Loaded l = load(dir / c.name);
        ASSERT_EQ(l.result.status, PictureStatus::ok) << l.result.reason;
        EXPECT_EQ(l.result.format, c.format);
        ASSERT_EQ(l.width, png.width);
        ASSERT_EQ(l.height, png.height);
        const LevelDifference d = compare_levels(l, png);
        EXPECT_EQ(d.over_one, 0u) << "mean " << d.mean;
        EXPECT_LT(d.mean, 0.25);
    }
}

// A wide JPEG decoded at 1/4 of its size (2050 x 100) and then reduced by
// area to 2048 x 100 gives the levels of its full decode (the PNG copy,
// reduced by area alone) within one level, but for a few pixels.
TEST(PhonePictures, AJpegAtAReducedScaleGivesTheLevelsOfItsFullDecode) {
    need({"convert"});
    test::TempDir dir;
    const fs::path photo = fs::path(TINTCROP_SOURCE_DIR) / "samples" / "coffee.png";
    ASSERT_TRUE(sh("convert " + photo.string() +
                       " -resize '8200x400!' -quality 90 wide.jpg && convert wide.jpg wide.png",
                   dir.path()));
    const Loaded jpeg = load(dir / "wide.jpg"), png = load(dir / "wide.png");
    ASSERT_EQ(jpeg.result.status, PictureStatus::ok) << jpeg.result.reason;
    EXPECT_TRUE(jpeg.result.reduced);
    EXPECT_EQ(jpeg.result.original_width, 8200u);
    ASSERT_EQ(jpeg.width, 2048);
    ASSERT_EQ(jpeg.height, 100);
    ASSERT_EQ(png.width, 2048);
    ASSERT_EQ(png.height, 100);
    const LevelDifference d = compare_levels(jpeg, png);
    // Both choose their 256 colours apart; a few pixels near the edge of
    // two chosen colours may land two levels apart.
    EXPECT_LE(d.over_one, jpeg.indices.size() / 1000) << "mean " << d.mean;
    EXPECT_LT(d.mean, 0.25);
}

// Four flat quarters, so no colour is chosen and a turn shows exactly.
TEST(PhonePictures, TiffOrientationStandsThePictureUpright) {
    need({"convert"});
    test::TempDir dir;
    ASSERT_TRUE(sh("convert -size 24x16 xc:'#DC1E1E' -size 24x16 xc:'#1EC828' +append "
                   "\\( -size 24x16 xc:'#2828D2' -size 24x16 xc:white +append \\) -append q.png",
                   dir.path()));
    const char* names[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                           "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(names[o - 1]);
        const std::string tif = "o" + std::to_string(o) + ".tif", up = "up" + std::to_string(o) + ".png";
        ASSERT_TRUE(sh("convert q.png -orient " + std::string(names[o - 1]) + " " + tif + " && convert " +
                           tif + " -auto-orient " + up,
                       dir.path()));
        const Loaded l = load(dir / tif), upright = load(dir / up);
        ASSERT_EQ(l.result.status, PictureStatus::ok) << l.result.reason;
        ASSERT_EQ(l.width, upright.width);
        ASSERT_EQ(l.height, upright.height);
        EXPECT_EQ(l.width, o >= 5 ? 32 : 48);
        for (std::size_t i = 0; i < l.indices.size(); ++i)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(l.palette[3 * l.indices[i] + k], upright.palette[3 * upright.indices[i] + k]) << i;
    }
}

TEST(PhonePictures, AlphaLiesOverWhite) {
    need({"heif-enc", "convert"});
    test::TempDir dir;
    // Black, from opaque on the left to transparent on the right.
    ASSERT_TRUE(
        sh("convert -size 64x8 xc:black -alpha set -channel A -fx '1-i/(w-1)' a.png && "
           "heif-enc -A -q 100 -o a.avif a.png >/dev/null && heif-enc -q 100 -o a.heic a.png >/dev/null && "
           "convert a.png a.tif",
           dir.path()));
    const Loaded png = load(dir / "a.png");
    for (const char* name : {"a.avif", "a.heic", "a.tif"}) {
        SCOPED_TRACE(name);
        const Loaded l = load(dir / name);
        ASSERT_EQ(l.result.status, PictureStatus::ok) << l.result.reason;
        ASSERT_EQ(l.indices.size(), png.indices.size());
        EXPECT_EQ(compare_levels(l, png).over_one, 0u);
        EXPECT_LE(level(l, 0), 1);  // opaque black
        EXPECT_GE(level(l, 63), 6); // transparent: white
    }
}

} // namespace

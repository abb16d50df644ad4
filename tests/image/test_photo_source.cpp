// The window's source of a JPEG's photo for each framing: each scale is the
// very decode a run without a screen makes, kept so zooming back decodes
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "image/decode/photo_source.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

TEST(PhotoSource, EachScaleIsTheDecodeARunWithoutAScreenMakesAndIsKept) {
    test::TempDir dir;
    const fs::path jpeg = dir / "p.jpg";
    ASSERT_EQ(test::run("/bin/sh", {"/bin/sh", "-c",
                                    "convert " + (test::source_dir() / "samples" / "coffee.png").string() +
                                        " -resize '3000x2000!' -quality 90 " + jpeg.string()})
                  .exit_code,
              0);
    Image image;
    Palette palette{};
    PhotoSource photos;
    const PictureResult loaded = photos.load(image, palette, jpeg.c_str(), PictureNeeds{});
    ASSERT_EQ(loaded.status, PictureStatus::ok) << loaded.reason;
    ASSERT_TRUE(photos.holds_jpeg());
    for (const int eighths : {1, 3, 8}) {
        SCOPED_TRACE(eighths);
        const Image* photo = photos.photo_at(eighths);
        ASSERT_NE(photo, nullptr);
        PictureNeeds alone;
        alone.indices = false;
        alone.jpeg_eighths_for = [eighths](std::uint32_t, std::uint32_t) { return eighths; };
        Image expected;
        Palette unused{};
        ASSERT_EQ(load_picture(expected, unused, jpeg.c_str(), alone).status, PictureStatus::ok);
        // M/8 of the file's pixels across, rounded up, and the same bytes.
        ASSERT_EQ(photo->photo_width, expected.photo_width);
        ASSERT_EQ(photo->photo_height, expected.photo_height);
        EXPECT_EQ(photo->photo_width, (3000u * eighths + 7) / 8);
        EXPECT_EQ(photo->photo_eighths, eighths);
        EXPECT_TRUE(std::equal(photo->photo,
                               photo->photo + std::size_t{photo->photo_width} * photo->photo_height * 3,
                               expected.photo));
    }
    // Back to a scale already decoded: nothing decoded again.
    EXPECT_TRUE(photos.ready(1));
    const Image* again = photos.photo_at(1);
    EXPECT_EQ(again, photos.photo_at(1));
}

TEST(PhotoSource, OtherFormatsAreReadAsTheirLoadDecodedThem) {
    Image image;
    Palette palette{};
    PhotoSource photos;
    const fs::path png = test::source_dir() / "samples" / "chelsea.png";
    ASSERT_EQ(photos.load(image, palette, png.c_str(), PictureNeeds{}).status, PictureStatus::ok);
    EXPECT_FALSE(photos.holds_jpeg());
    EXPECT_EQ(photos.photo_at(1), nullptr);
}

} // namespace

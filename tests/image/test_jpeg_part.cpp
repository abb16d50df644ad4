// A JPEG decoded only in the part a capture reads: inside that part the
// pixels are the whole decode's at the same scale, byte for byte, for every
// chroma subsampling, grey and progressive files and EXIF orientations (where the
// upright rows needed are stored columns) and damaged data; rows past the
// part are never decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture_fixture.h"

namespace fs = std::filesystem;

namespace {

struct Decoded {
    PictureResult result;
    Image image;
};

void load(Decoded& d, const std::vector<std::uint8_t>& bytes, int eighths, const PixelBox* part) {
    Palette palette{};
    PictureNeeds needs;
    needs.indices = false;
    needs.jpeg_eighths_for = [eighths](std::uint32_t, std::uint32_t) { return eighths; };
    if (part != nullptr) needs.jpeg_part_for = [part](std::uint32_t, std::uint32_t, int) { return *part; };
    d.result = load_picture_memory(d.image, palette, bytes.data(), bytes.size(), needs);
}

// Bytes of the photo's rows top..bottom - 1, columns left..right - 1.
std::vector<std::uint8_t> box_bytes(const Image& photo, const PixelBox& box) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = box.top; y < box.bottom; ++y) {
        const std::uint8_t* row = photo.photo + (std::size_t{y} * photo.photo_width + box.left) * 3;
        out.insert(out.end(), row, row + std::size_t{box.right - box.left} * 3);
    }
    return out;
}

bool all_black(const Image& photo, const PixelBox& box) {
    for (const std::uint8_t v : box_bytes(photo, box))
        if (v != 0) return false;
    return true;
}

class JpegPart : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!test::have_pillow()) return;
        dir_ = new test::TempDir;
        // Detail and noise, 1203 x 905 so no side is a whole number of
        // blocks; each subsampling, a progressive file, and orientations
        // that turn the stored columns into upright rows.
        const std::string script = R"(
import sys, os, random
from PIL import Image, ImageDraw
random.seed(7)
im = Image.new('RGB', (1203, 905))
d = ImageDraw.Draw(im)
for i in range(400):
    x, y = random.randrange(1203), random.randrange(905)
    d.ellipse((x, y, x + random.randrange(4, 90), y + random.randrange(4, 90)),
              fill=tuple(random.randrange(256) for _ in range(3)))
im = Image.eval(im, lambda v: v)
noise = Image.effect_noise((1203, 905), 40).convert('RGB')
im = Image.blend(im, noise, 0.25)
out = sys.argv[1]
im.save(os.path.join(out, 's420.jpg'), quality=90, subsampling=2)
im.save(os.path.join(out, 's422.jpg'), quality=90, subsampling=1)
im.save(os.path.join(out, 's444.jpg'), quality=90, subsampling=0)
im.save(os.path.join(out, 'prog.jpg'), quality=90, progressive=True)
im.convert('L').save(os.path.join(out, 'grey.jpg'), quality=90)
for o in (3, 5, 6, 8):
    e = Image.Exif()
    e[0x0112] = o
    im.save(os.path.join(out, 'o%d.jpg' % o), quality=90, subsampling=2, exif=e.tobytes())
)";
        ASSERT_EQ(test::run_pillow(script, {dir_->path().string()}).exit_code, 0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (dir_ == nullptr) GTEST_SKIP() << "Pillow is not installed";
    }
    static std::vector<std::uint8_t> bytes(const std::string& name) { return test::read_file(*dir_ / name); }
    static test::TempDir* dir_;
};

test::TempDir* JpegPart::dir_ = nullptr;

TEST_F(JpegPart, ThePartIsTheWholeDecodesPixelsAndNothingPastItIsDecoded) {
    for (const char* name : {"s420.jpg", "s422.jpg", "s444.jpg", "prog.jpg", "grey.jpg", "o3.jpg", "o5.jpg",
                             "o6.jpg", "o8.jpg"}) {
        const std::vector<std::uint8_t> file = bytes(name);
        for (const int eighths : {1, 3, 8}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(eighths) + "/8");
            Decoded whole;
            load(whole, file, eighths, nullptr);
            ASSERT_EQ(whole.result.status, PictureStatus::ok) << whole.result.reason;
            const std::uint32_t w = whole.image.photo_width, h = whole.image.photo_height;
            // Edges, odd offsets, one pixel, a thin band across and down.
            const std::vector<PixelBox> parts = {
                {0, 0, w, h / 3},         {w / 5, h / 4, w / 2 + 3, h / 2 + 1},
                {w - 7, h - 5, w, h},     {w / 3, h / 3, w / 3 + 1, h / 3 + 1},
                {0, h / 2, w, h / 2 + 2}, {w / 2 + 1, 0, w / 2 + 3, h},
            };
            for (const PixelBox& part : parts) {
                SCOPED_TRACE(std::to_string(part.left) + "," + std::to_string(part.top) + " to " +
                             std::to_string(part.right) + "," + std::to_string(part.bottom));
                Decoded cut;
                load(cut, file, eighths, &part);
                ASSERT_EQ(cut.result.status, PictureStatus::ok) << cut.result.reason;
                ASSERT_EQ(cut.image.photo_width, w);
                ASSERT_EQ(cut.image.photo_height, h);
                EXPECT_EQ(cut.image.photo_eighths, eighths);
                EXPECT_TRUE(box_bytes(cut.image, part) == box_bytes(whole.image, part));
            }
            // The upright picture's last rows are stored rows or columns far
            // from a part at its top: never decoded.
            const PixelBox top{0, 0, w, h / 3}, bottom{0, h - h / 4, w, h};
            Decoded cut;
            load(cut, file, eighths, &top);
            ASSERT_EQ(cut.result.status, PictureStatus::ok);
            EXPECT_TRUE(all_black(cut.image, bottom));
            EXPECT_FALSE(all_black(whole.image, bottom));
        }
    }
}

// Damaged data inside the part: the decode goes on as the whole decode
// does (or, when the decoder warns, is the whole decode), so the part is
// still the whole decode's, and the load stands as a plain load's does.
TEST_F(JpegPart, DamageInThePartGivesTheWholeDecodesPixels) {
    std::vector<std::uint8_t> file = bytes("s420.jpg");
    // Bytes early in the scan, away from any marker.
    std::size_t scan = 0;
    for (std::size_t i = 0; i + 1 < file.size(); ++i)
        if (file[i] == 0xFF && file[i + 1] == 0xDA) scan = i;
    ASSERT_GT(scan, 0u);
    for (std::size_t i = scan + 400; i < scan + 440; ++i)
        if (file[i] != 0xFF && file[i - 1] != 0xFF && (file[i] ^ 0x5A) != 0xFF)
            file[i] = static_cast<std::uint8_t>(file[i] ^ 0x5A);
    Decoded whole, cut;
    load(whole, file, 1, nullptr);
    ASSERT_EQ(whole.result.status, PictureStatus::ok) << whole.result.reason;
    const PixelBox part{0, 0, whole.image.photo_width, whole.image.photo_height / 2};
    load(cut, file, 1, &part);
    ASSERT_EQ(cut.result.status, PictureStatus::ok) << cut.result.reason;
    EXPECT_TRUE(box_bytes(cut.image, part) == box_bytes(whole.image, part));
}

} // namespace

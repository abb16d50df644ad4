// What the loader keeps for the capture beside the window's drawing copy:
// the photo at its decoded size within the limit, a JPEG at the DCT scale
// that keeps within it, upright; nothing for a picture whose indices are
// exact; and for a batch the photo alone, at the scale its framing needs.
// The JPEGs are ImageMagick's and libvips's.
#include <gtest/gtest.h>

#include <algorithm>

#include "calcfile/ti85_read.h"
#include "capture/framing_numbers.h"
#include "capture/framing_read.h"
#include "image/decode/decode_picture.h"
#include "pcx_fixture.h"
#include "picture_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

bool sh(const std::string& command) {
    return test::run("/bin/sh", {"/bin/sh", "-c", command}).exit_code == 0;
}

struct Kept {
    std::uint32_t image_w = 0, image_h = 0, photo_w = 0, photo_h = 0;
    bool has_pixels = false, has_photo = false;
    std::uint8_t first[3] = {0, 0, 0}; // the photo's top left pixel
};

Kept load(const fs::path& path, const PictureNeeds& needs = {}) {
    Image image;
    Palette palette{};
    const PictureResult r = load_picture(image, palette, path.c_str(), needs);
    EXPECT_EQ(r.status, PictureStatus::ok) << path << ": " << r.reason;
    Kept kept{
        image.width,           image.height, image.photo_width, image.photo_height, image.pixels != nullptr,
        image.photo != nullptr};
    if (image.photo) std::copy_n(image.photo, 3, kept.first);
    return kept;
}

// The options after "to repeat: " on a success line, one word each.
std::vector<std::string> repeat_words(const std::string& out) {
    const std::size_t at = out.find("to repeat: ");
    std::vector<std::string> words;
    if (at == std::string::npos) return words;
    std::string rest = out.substr(at + 11, out.find('\n', at) - at - 11);
    for (std::size_t b = 0; b < rest.size();) {
        const std::size_t e = std::min(rest.find(' ', b), rest.size());
        if (e > b) words.push_back(rest.substr(b, e - b));
        b = e + 1;
    }
    return words;
}

int levels_apart(const fs::path& a, const fs::path& b, int* far) {
    Ti85Picture pa, pb;
    EXPECT_TRUE(read_85s_file(a.string(), pa)) << a;
    EXPECT_TRUE(read_85s_file(b.string(), pb)) << b;
    int apart = 0;
    *far = 0;
    for (std::size_t i = 0; i < pa.levels.size(); ++i) {
        const int d = std::abs(pa.levels[i] - pb.levels[i]);
        apart += d != 0;
        *far += d > 1;
    }
    return apart;
}

class PhotoKept : public testing::Test {
  protected:
    void SetUp() override {
        if (!test::have_pillow()) GTEST_SKIP() << "needs Pillow";
        for (const char* tool : {"convert", "vips"})
            if (!test::have_program(tool)) GTEST_SKIP() << "needs " << tool;
    }
    std::string in(const std::string& name) const { return (dir / name).string(); }
    std::string sample(const char* name) const { return (test::source_dir() / "samples" / name).string(); }
    test::TempDir dir;
};

TEST_F(PhotoKept, LargePhotosKeepTheirDecodedSizeWithinTheLimit) {
    ASSERT_TRUE(sh("convert " + sample("coffee.png") + " -resize '4000x3000!' -quality 90 " + in("p.jpg")));
    ASSERT_TRUE(sh("vips resize " + in("p.jpg") + " '" + in("huge.jpg") + "[Q=85]' 3"));
    // Quarters of four colours, turned a quarter by EXIF (Pillow writes the tag).
    ASSERT_EQ(test::run_pillow(R"(
import sys, os
from PIL import Image
im = Image.new('RGB', (4000, 3000))
for (x, y, c) in [(0, 0, (220, 30, 30)), (2000, 0, (30, 200, 40)), (0, 1500, (40, 40, 210)), (2000, 1500, (250, 250, 250))]:
    im.paste(c, (x, y, x + 2000, y + 1500))
e = Image.Exif()
e[0x0112] = 6
im.save(os.path.join(sys.argv[1], 'turned.jpg'), exif=e.tobytes(), quality=90)
)",
                               {dir.path().string()})
                  .exit_code,
              0);
    const struct {
        const char* file;
        Kept want;
    } cases[] = {
        {"p.jpg", {1365, 1024, 4000, 3000, true, true}},
        {"huge.jpg", {1365, 1024, 4500, 3375, true, true}}, // 12000x9000 at 3/8
        {"turned.jpg", {768, 1024, 3000, 4000, true, true}},
    };
    for (const auto& c : cases) {
        const Kept got = load(dir / c.file);
        EXPECT_EQ(got.image_w, c.want.image_w) << c.file;
        EXPECT_EQ(got.image_h, c.want.image_h) << c.file;
        EXPECT_EQ(got.photo_w, c.want.photo_w) << c.file;
        EXPECT_EQ(got.photo_h, c.want.photo_h) << c.file;
        EXPECT_TRUE(got.has_photo) << c.file;
    }
    // Turned right: the blue quarter (bottom left as stored) is now top left.
    const Kept turned = load(dir / "turned.jpg");
    EXPECT_LT(turned.first[0], 80);
    EXPECT_GT(turned.first[2], 170);
}

TEST_F(PhotoKept, ExactColoursKeepNoPhoto) {
    // Few colours at full size (RGB PNG) and a PCX: the indices are the picture.
    ASSERT_TRUE(sh("convert -size 300x200 gradient:red-blue -colors 16 -type TrueColor " + in("few.png")));
    test::write_file(dir / "p.pcx", test::make_pcx(300, 200, std::vector<std::uint8_t>(300 * 200, 5), {}));
    for (const char* file : {"few.png", "p.pcx"}) {
        const Kept got = load(dir / file);
        EXPECT_TRUE(got.has_pixels) << file;
        EXPECT_FALSE(got.has_photo) << file;
    }
    // A photo of many colours at full size keeps one, since its indices are a choice.
    ASSERT_TRUE(sh("convert " + sample("coffee.png") + " " + in("many.png")));
    EXPECT_TRUE(load(dir / "many.png").has_photo);
}

TEST_F(PhotoKept, BatchLoadsThePhotoAloneAtTheScaleItsFramingNeeds) {
    ASSERT_TRUE(sh("convert " + sample("coffee.png") + " -resize '4000x3000!' -quality 90 " + in("p.jpg")));
    PictureNeeds needs;
    needs.indices = false;
    needs.jpeg_eighths_for = [](std::uint32_t w, std::uint32_t h) {
        return framing_jpeg_eighths(w, h, file_fill(w, h).zoom);
    };
    const Kept got = load(dir / "p.jpg", needs);
    EXPECT_FALSE(got.has_pixels);
    EXPECT_EQ(got.photo_w, 500u); // 1/8: about 3.9 decoded pixels a window pixel at fill
    EXPECT_EQ(got.photo_h, 375u);
    // Closer framings need more of it.
    needs.jpeg_eighths_for = [](std::uint32_t w, std::uint32_t h) {
        return framing_jpeg_eighths(w, h, 0x2000);
    };
    EXPECT_EQ(load(dir / "p.jpg", needs).photo_w, 1000u); // 2/8 for two a window pixel at zoom 1/8
    // However close, a 108 MP file decodes within the photo's limit.
    EXPECT_EQ(framing_jpeg_eighths(12000, 9000, zoom_one), 3);
}

// A batch frames and captures as the window starts, from a smaller decode:
// the same levels but where the decodes' averages fall either side of a
// threshold. A framing laid wrong (shifted, scaled) would differ everywhere.
TEST_F(PhotoKept, BatchCapturesWhatTheWindowDoes) {
    ASSERT_TRUE(
        sh("convert " + sample("astronaut.png") + " -resize '4000x3000!' -quality 92 " + in("p.jpg")));
    fs::create_directory(dir / "batch");
    test::RunOptions options;
    options.cwd = dir.path();
    for (const std::vector<std::string>& framing :
         {std::vector<std::string>{}, std::vector<std::string>{"--at", "300,700", "--zoom", "0.4"}}) {
        std::vector<std::string> window{"--keys", "enter", "--tone", "lcd", "--dither", "none"};
        std::vector<std::string> batch{"--batch", "batch", "--tone", "lcd", "--dither", "none"};
        window.insert(window.end(), framing.begin(), framing.end());
        batch.insert(batch.end(), framing.begin(), framing.end());
        window.insert(window.end(), {"p.jpg", "w.85S"});
        batch.push_back("p.jpg");
        const test::RunResult w = test::run_tintcrop(window, options);
        const test::RunResult b = test::run_tintcrop(batch, options);
        ASSERT_EQ(w.exit_code, 0) << w.out << w.err;
        ASSERT_EQ(b.exit_code, 0) << b.out << b.err;
        // Both print the same framing to repeat.
        auto repeat = [](const std::string& out) {
            const std::size_t at = out.find("to repeat:");
            return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
        };
        EXPECT_EQ(repeat(w.out), repeat(b.out));
        EXPECT_FALSE(repeat(w.out).empty());
        Ti85Picture from_window, from_batch;
        ASSERT_TRUE(read_85s_file((dir / "w.85S").string(), from_window));
        ASSERT_TRUE(read_85s_file((dir / "batch" / "p.85S").string(), from_batch));
        int apart = 0, far = 0;
        for (std::size_t i = 0; i < from_window.levels.size(); ++i) {
            const int d = std::abs(from_window.levels[i] - from_batch.levels[i]);
            apart += d != 0;
            far += d > 1;
        }
        EXPECT_EQ(far, 0);
        EXPECT_LT(apart, 8192 / 20) << apart << " of 8192 pixels differ";
    }
}

// The numbers of a picture larger than the window are its own pixels: at
// zoom 1 the window holds the file's 128 x 64 pixels around the anchor,
// exactly as the same pixels cut out as a picture of their own give them.
TEST_F(PhotoKept, ZoomOneIsTheFilesOwnPixels) {
    ASSERT_EQ(test::run_pillow(R"(
import sys, os, random
from PIL import Image
random.seed(7)
im = Image.frombytes('RGB', (4000, 3000), random.randbytes(4000 * 3000 * 3))
im.save(os.path.join(sys.argv[1], 'noise.png'), compress_level=1)
im.crop((3100 - 64, 2500 - 32, 3100 + 64, 2500 + 32)).save(os.path.join(sys.argv[1], 'cut.png'))
)",
                               {dir.path().string()})
                  .exit_code,
              0);
    test::RunOptions options;
    options.cwd = dir.path();
    const test::RunResult big = test::run_tintcrop(
        {"--keys", "enter", "--at", "3100,2500", "--zoom", "1", "noise.png", "big.85S"}, options);
    ASSERT_EQ(big.exit_code, 0) << big.out << big.err;
    EXPECT_NE(big.out.find("to repeat: --at 3100,2500 --zoom 1"), std::string::npos) << big.out;
    const test::RunResult cut = test::run_tintcrop({"--keys", "enter", "cut.png", "cut.85S"}, options);
    ASSERT_EQ(cut.exit_code, 0) << cut.out << cut.err;
    int far = 0;
    EXPECT_EQ(levels_apart(dir / "big.85S", dir / "cut.85S", &far), 0);
}

// A large photo framed by keys: the options printed give the same file with
// --keys enter, and print themselves again; a batch with them, decoding at
// a smaller DCT scale, frames the same place, a level apart at most where
// the two decodes' averages straddle a threshold.
TEST_F(PhotoKept, TheRepeatLineOfALargePhotoGivesItsFileAgain) {
    ASSERT_TRUE(sh("convert " + sample("coffee.png") + " -resize '4000x3000!' -quality 90 " + in("p.jpg")));
    fs::create_directory(dir / "batch");
    test::RunOptions options;
    options.cwd = dir.path();
    const std::vector<std::string> greys{"--tone", "lcd", "--dither", "none"};
    auto with = [&](std::vector<std::string> args, const std::vector<std::string>& more) {
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    for (const char* keys :
         {"pageup*25 left*7 alt+up*3 enter", "pagedown*9 shift+right*4 enter", "f enter"}) {
        const test::RunResult first =
            test::run_tintcrop(with(with({"--keys", keys}, greys), {"p.jpg", "a.85S", "v"}), options);
        ASSERT_EQ(first.exit_code, 0) << keys << ": " << first.out << first.err;
        const std::vector<std::string> again = repeat_words(first.out);
        ASSERT_GE(again.size(), 4u) << first.out;
        const test::RunResult second =
            test::run_tintcrop(with(with({"--keys", "enter"}, again), {"p.jpg", "b.85S", "v"}), options);
        ASSERT_EQ(second.exit_code, 0) << keys << ": " << second.out << second.err;
        EXPECT_EQ(repeat_words(second.out), again) << keys;
        EXPECT_EQ(test::read_file(dir / "a.85S"), test::read_file(dir / "b.85S")) << keys;

        const test::RunResult batch =
            test::run_tintcrop(with(with({"--batch", "batch"}, again), {"p.jpg"}), options);
        ASSERT_EQ(batch.exit_code, 0) << keys << ": " << batch.out << batch.err;
        EXPECT_EQ(repeat_words(batch.out), again) << keys;
        int far = 0;
        const int apart = levels_apart(dir / "a.85S", dir / "batch" / "p.85S", &far);
        EXPECT_EQ(far, 0) << keys;
        EXPECT_LT(apart, 8192 / 20) << keys << ": " << apart << " of 8192 pixels differ";
    }
}

// The zoom's range is the picture's: a 4000 x 3000 photo takes zooms below
// the smallest of a picture that fits the copy, down to what shows it whole.
TEST_F(PhotoKept, TheZoomRangeIsInThePicturesOwnPixels) {
    ASSERT_TRUE(sh("convert " + sample("coffee.png") + " -resize '4000x3000!' -quality 90 " + in("p.jpg")));
    test::RunOptions options;
    options.cwd = dir.path();
    struct Case {
        const char* zoom;
        int exit_code;
        const char* says;
    } cases[] = {
        {"0.03", 0, "to repeat: --at 2000,1500 --zoom 0.03\n"},
        {"0.0205", 255, "--zoom 0.0205: out of range; the zoom goes from 0.02058 to 4.10938, or fit or fill"},
        {"4.2", 255, "out of range; the zoom goes from 0.02058"},
    };
    for (const Case& c : cases) {
        const test::RunResult r =
            test::run_tintcrop({"--keys", "enter", "--zoom", c.zoom, "p.jpg", "z.85S"}, options);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.zoom << ": " << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << c.zoom << ": " << r.out << r.err;
    }
}

} // namespace

// The picture loader in the program's process: header checks and limits,
// each format against Pillow's decoding of files Pillow and ImageMagick
// write, EXIF orientations, transparency, reduction and the choice of
// colours, and what a failed or partial file leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image/decode/decode_picture.h"
#include "image/decode/private/decode_parts.h"
#include "picture_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

using Loaded = test::LoadedPicture;
Loaded load(const fs::path& path) { return test::load_picture_file(path); }

// Loads from memory and keeps a copy of the result that outlives the local Image. A failed load
// leaves indices empty, so a caller checks result.status before comparing pixels.
Loaded load_bytes(const Bytes& bytes) {
    Loaded l;
    Image image;
    l.result = load_picture_memory(image, l.palette, bytes.data(), bytes.size());
    l.width = image.width;
    l.height = image.height;
    if (image.pixels != nullptr) l.indices.assign(image.pixels, image.pixels + image.size);
    return l;
}

// 6-bit level of channel k at pixel i, as we loaded it and as Pillow's
// decoding laid over white gives it.
int ours(const Loaded& l, std::size_t i, int k) { return l.palette[3 * l.indices[i] + k]; }
// The laying over white happens at 8 bits and the shift to 6 bits comes last. Shifting first would
// round twice and could differ from the loader by a level.
int theirs(const test::PeerPicture& p, std::size_t i, int k) {
    return test::over_white(p.rgba[4 * i + k], p.rgba[4 * i + 3]) >> 2;
}

// Tells exact formats from lossy ones: count must be 0 for an exact match, while largest and mean
// put bounds on how far a lossy decode or a quantized palette may stray.
struct Difference {
    std::size_t count = 0; // channel values that differ
    int largest = 0;       // in 6-bit levels
    double mean = 0;       // per channel value
};

// Walks the loaded indices and reads 4 bytes of p.rgba for each, so the two pictures must have the
// same size. Callers assert on the dimensions first, as a mismatch would pair the wrong pixels or
// read past the peer's data.
Difference compare(const Loaded& l, const test::PeerPicture& p) {
    Difference d;
    const std::size_t n = l.indices.size();
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k) {
            const int diff = std::abs(ours(l, i, k) - theirs(p, i, k));
            // The comparison adds 1 for a differing channel value and 0 for an equal one, so a
            // pixel wrong in all three channels counts three times.
            d.count += diff != 0;
            d.largest = std::max(d.largest, diff);
            sum += diff;
        }
    // Divides by channel values, three to a pixel. An empty picture gives 0 instead of 0 / 0,
    // which would be NaN and fail any later bound.
    d.mean = n == 0 ? 0 : sum / (3.0 * static_cast<double>(n));
    return d;
}

// Files of every kind each format has, from Pillow and ImageMagick, made
// once for the whole program. Exact pictures use at most 256 colours (after
// transparency), so no quantizer stands between decoder and comparison.
class Peers : public testing::Test {
  protected:
    // Runs once, before the first Peers test. Trouble met here is stored in made_error_ instead of
    // asserted, and SetUp then reports it in each test.
    static void SetUpTestSuite() {
        // Created before the check for Pillow, so dir_ points to a directory whether or not
        // anything is written there.
        dir_ = new test::TempDir;
        if (!test::have_pillow()) return;
        // The seed fixes the random colours, so each run makes the same files. Colour counts stay
        // within 256 even with alpha: rgba has at most 60 colours times 4 alpha values, 240, and
        // la has 52 greys (multiples of 5 from 0 to 255) times 4, 208. The 15 repeats of 4 alpha
        // bytes cover the 60 entries of p60.
        const std::string script = R"(
import sys, os, random
from PIL import Image
d = sys.argv[1]
random.seed(7)
W, H = 37, 23
def palette_picture(n, mode='P'):
    cols = [(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(n)]
    im = Image.new('P', (W, H))
    im.putpalette([c for col in cols for c in col])
    # runs and single pixels alike
    im.putdata([((x // (1 + y % 4)) * 7 + y * 5 + (x * y) % 3) % n for y in range(H) for x in range(W)])
    return im, cols
p200, cols200 = palette_picture(200)
p60, cols60 = palette_picture(60)
p16, _ = palette_picture(16)
p4, _ = palette_picture(4)
rgb = p200.convert('RGB')
rgba = p60.convert('RGBA')
rgba.putalpha(Image.frombytes('L', (W, H), bytes([0, 255, 128, 17][(x + 2 * y) % 4] for y in range(H) for x in range(W))))
grey = Image.frombytes('L', (W, H), bytes((x * 7 + y * 11) % 256 for y in range(H) for x in range(W)))
la = Image.merge('LA', (grey.point(lambda v: v // 5 * 5), rgba.getchannel('A')))
j = lambda name: os.path.join(d, name)
rgb.save(j('png_rgb.png'))
rgba.save(j('png_rgba.png'))
p200.save(j('png_p.png'))
p16.save(j('png_p4.png'), bits=4)
p200.save(j('png_p_key.png'), transparency=5)
p60.save(j('png_p_alpha.png'), transparency=bytes([0, 128, 255, 40] * 15))
grey.save(j('png_l.png'))
grey.save(j('png_l_key.png'), transparency=77)
la.save(j('png_la.png'))
grey.convert('1').save(j('png_1.png'))
rgb.save(j('png_rgb_key.png'), transparency=cols200[3])
p200.save(j('gif_p.gif'))
p4.save(j('gif_p4.gif'))
p200.save(j('gif_key.gif'), transparency=5)
rgb.save(j('bmp_rgb.bmp'))
p200.save(j('bmp_p.bmp'))
grey.save(j('bmp_l.bmp'))
grey.convert('1').save(j('bmp_1.bmp'))
rgb.save(j('webp_rgb.webp'), lossless=True)
rgba.save(j('webp_rgba.webp'), lossless=True, exact=True)
)";
        const auto r = test::run_pillow(script, {dir_->path().string()});
        // Returns before ImageMagick runs, because its commands read the PNG files this script
        // should have written.
        if (r.exit_code != 0) {
            made_error_ = r.err;
            return;
        }
        // ImageMagick adds kinds of file the script above does not write: interlaced and 16-bit
        // PNG, run-length and 565 BMP, and a GIF and BMP by a second writer.
        if (test::have_program("convert")) {
            const auto& d = dir_->path();
            // The first string of each command is the program's own name, as argv[0], because
            // test::run takes the program and its full argument list separately.
            const std::vector<std::vector<std::string>> commands{
                {"convert", (d / "png_rgb.png").string(), "-interlace", "PNG",
                 (d / "png_interlaced.png").string()},
                {"convert", (d / "png_rgb.png").string(), "-depth", "16",
                 "PNG48:" + (d / "png_rgb16.png").string()},
                {"convert", (d / "png_rgba.png").string(), "-depth", "16",
                 "PNG64:" + (d / "png_rgba16.png").string()},
                {"convert", (d / "png_p.png").string(), "-interlace", "none", (d / "gif_im.gif").string()},
                {"convert", (d / "png_p.png").string(), "-type", "Palette", "-compress", "RLE",
                 "BMP3:" + (d / "bmp_rle8.bmp").string()},
                {"convert", (d / "png_rgba.png").string(), "BMP:" + (d / "bmp_rgba.bmp").string()},
                {"convert", (d / "png_rgb.png").string(), "-define", "bmp:subtype=RGB565",
                 (d / "bmp_565.bmp").string()},
            };
            // A failure does not stop the loop, so made_error_ gathers the messages of every
            // command that failed.
            for (const auto& c : commands) {
                const auto m = test::run("convert", c);
                if (m.exit_code != 0) made_error_ += m.err;
            }
        }
    }
    // Runs once after the last Peers test. Clearing the pointer keeps a stale address from being
    // used if the suite is set up again, as with repeated runs.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // The skip has to come first: without Pillow nothing was made, and the tests' own scripts
    // could not run either. GoogleTest does not enter the test body after a skip or a fatal
    // failure here.
    void SetUp() override {
        if (!test::have_pillow()) GTEST_SKIP() << "no Pillow for " << test::system_python;
        ASSERT_EQ(made_error_, "");
    }
    static fs::path file(const std::string& name) { return dir_->path() / name; }

    // Owned by the suite and shared by its tests, some of which write more files into it, such as
    // photo.jpg, j420.jpg, o1.jpg and cut.png. A new test needs names that clash with none of
    // these.
    static test::TempDir* dir_;
    // Empty means the files were made without a reported error. It is static because the static
    // SetUpTestSuite fills it before any test object exists.
    static std::string made_error_;
};
test::TempDir* Peers::dir_ = nullptr;
std::string Peers::made_error_;

// Every pixel as Pillow decodes it (over white, at 6 bits); palette files
// also keep Pillow's indices and palette, in its order, with the
// transparent entry white and the entries the file does not define black.
TEST_F(Peers, ExactFormatsMatchPillow) {
    std::vector<std::string> names{"png_rgb.png",   "png_rgba.png",    "png_p.png",       "png_p4.png",
                                   "png_p_key.png", "png_p_alpha.png", "png_l.png",       "png_l_key.png",
                                   "png_la.png",    "png_1.png",       "png_rgb_key.png", "gif_p.gif",
                                   "gif_p4.gif",    "gif_key.gif",     "bmp_rgb.bmp",     "bmp_p.bmp",
                                   "bmp_l.bmp",     "bmp_1.bmp",       "webp_rgb.webp",   "webp_rgba.webp"};
    // The same condition as in SetUpTestSuite: these files exist only where convert was found, and
    // listing them otherwise would fail the test on a machine without ImageMagick.
    if (test::have_program("convert"))
        names.insert(names.end(), {"png_interlaced.png", "png_rgb16.png", "png_rgba16.png", "gif_im.gif",
                                   "bmp_rle8.bmp", "bmp_rgba.bmp", "bmp_565.bmp"});
    // names, files and peers run in parallel, so index f means the same picture in all three of
    // them below.
    std::vector<fs::path> files;
    for (const auto& n : names) files.push_back(file(n));
    // A directory of its own for the decoding helper, so whatever it writes cannot meet the
    // suite's shared files.
    test::TempDir work;
    std::vector<test::PeerPicture> peers;
    std::string error;
    ASSERT_TRUE(test::pillow_decode(files, work.path(), peers, error)) << error;

    // One file's failures end that file's checks only.
    auto check = [](const fs::path& path, const test::PeerPicture& p) {
        const Loaded l = load(path);
        ASSERT_EQ(l.result.status, PictureStatus::ok) << l.result.reason;
        ASSERT_EQ(l.width, p.width);
        ASSERT_EQ(l.height, p.height);
        // One index per pixel against four RGBA bytes. This also makes the indexing in compare
        // valid for the loop that follows.
        ASSERT_EQ(p.rgba.size(), l.indices.size() * 4);
        // Reduction or quantizing would change pixels after the decoder, and a difference could no
        // longer be laid at the decoder's door. Both must be off for an exact comparison to mean
        // anything.
        EXPECT_FALSE(l.result.reduced);
        EXPECT_FALSE(l.result.quantized);
        EXPECT_EQ(compare(l, p).count, 0u);
        // Pictures that Pillow does not hold as palette files carry no indices, so for them the
        // pixel comparison is the whole check.
        if (p.indices.empty()) return;
        // Stricter than comparing colours: two palette entries with the same colour would pass
        // compare but not this.
        EXPECT_EQ(l.indices, p.indices);
        for (std::size_t e = 0; e < 256; ++e)
            for (std::size_t k = 0; k < 3; ++k) {
                // The palette may be shorter than 768 bytes, so the bound is checked before
                // reading and missing channels are expected to be 0. Defined ones drop from 8 to 6
                // bits, so 200 becomes 50.
                int expected = 3 * e + k < p.palette.size() ? p.palette[3 * e + k] >> 2 : 0;
                // White at 6 bits is 255 >> 2 = 63. This comes after the line above so that it
                // overrides the colour the file stores for the transparent entry.
                if (static_cast<int>(e) == p.transparent_index) expected = 63;
                ASSERT_EQ(l.palette[3 * e + k], expected) << "entry " << e;
            }
    };
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(names[f] + " (Pillow mode " + peers[f].mode + ")");
        check(files[f], peers[f]);
    }
}

// More than 256 colours: libimagequant's palette, no dither, close to the
// picture; lossy formats close to Pillow's decoding of the same file. The
// bundled photographs among them.
TEST_F(Peers, PhotographsStayCloseToPillow) {
    const fs::path samples = test::source_dir() / "samples";
    const fs::path photo = samples / "astronaut.png";
    const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
im.save(sys.argv[2], quality=90)
im.save(sys.argv[3], quality=90)
)";
    ASSERT_EQ(
        test::run_pillow(script, {photo.string(), file("photo.jpg").string(), file("photo.webp").string()})
            .exit_code,
        0);
    // The two bundled PNG photographs at the end and astronaut.png are lossless, so their
    // difference comes from the quantizer. The JPEG and WebP copies add whatever the two decoders
    // disagree on.
    const std::vector<fs::path> files{photo, file("photo.jpg"), file("photo.webp"), samples / "chelsea.png",
                                      samples / "coffee.png"};
    test::TempDir work;
    std::vector<test::PeerPicture> peers;
    std::string error;
    ASSERT_TRUE(test::pillow_decode(files, work.path(), peers, error)) << error;
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f].filename().string());
        const Loaded l = load(files[f]);
        ASSERT_EQ(l.result.status, PictureStatus::ok) << l.result.reason;
        ASSERT_EQ(l.width, peers[f].width);
        ASSERT_EQ(l.height, peers[f].height);
        // Confirms that the quantizer really ran; otherwise the loose bound below would hide a
        // picture that ought to match exactly.
        EXPECT_TRUE(l.result.quantized);
        const Difference d = compare(l, peers[f]);
        // One 6-bit level is four 8-bit levels. The bound is on the mean, since a palette of 256
        // colours can miss a few rare colours by much more; the largest miss is only printed.
        EXPECT_LT(d.mean, 1.0) << "6-bit levels, largest " << d.largest;
    }
}

// JPEGs that need no reduction decode at full scale with the accurate DCT
// and smooth upsampling, as libjpeg-turbo does for Pillow: 16 x 16 pixels
// have at most 256 colours, so every pixel is compared exactly.
TEST_F(Peers, SmallJpegsDecodeExactlyAsPillows) {
    // Pillow's subsampling values 2, 1 and 0 stand for 4:2:0, 4:2:2 and 4:4:4, which exercises the
    // upsampling in both directions, one and none. The 15 x 9 picture ends inside a block, so the
    // edge has to be cropped correctly.
    const std::string script = R"(
import sys, os
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB').resize((16, 16))
d = sys.argv[2]
im.save(os.path.join(d, 'j420.jpg'), quality=75, subsampling=2)
im.save(os.path.join(d, 'j422.jpg'), quality=75, subsampling=1)
im.save(os.path.join(d, 'j444.jpg'), quality=75, subsampling=0)
im.save(os.path.join(d, 'jprog.jpg'), quality=60, progressive=True)
im.convert('L').save(os.path.join(d, 'jgrey.jpg'), quality=80)
im.resize((15, 9)).save(os.path.join(d, 'jodd.jpg'), quality=90)
)";
    const fs::path photo = test::source_dir() / "samples" / "astronaut.png";
    ASSERT_EQ(test::run_pillow(script, {photo.string(), dir_->path().string()}).exit_code, 0);
    std::vector<fs::path> files;
    for (const char* name : {"j420.jpg", "j422.jpg", "j444.jpg", "jprog.jpg", "jgrey.jpg", "jodd.jpg"})
        files.push_back(file(name));
    test::TempDir work;
    std::vector<test::PeerPicture> peers;
    std::string error;
    ASSERT_TRUE(test::pillow_decode(files, work.path(), peers, error)) << error;
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f].filename().string());
        const Loaded l = load(files[f]);
        ASSERT_EQ(l.result.status, PictureStatus::ok) << l.result.reason;
        ASSERT_EQ(l.width, peers[f].width);
        // With 256 pixels or fewer there cannot be more than 256 colours, so each pixel keeps its
        // decoded colour and the count below can be held to 0.
        EXPECT_FALSE(l.result.quantized);
        EXPECT_EQ(compare(l, peers[f]).count, 0u);
    }
}

// A picture with four differently coloured quarters, written with each
// EXIF orientation: the loaded picture is what Pillow's exif_transpose
// gives, sides swapped for 5 to 8.
TEST_F(Peers, ExifOrientationsStandUpright) {
    // The edges between quarters lie at x = 24 and y = 16, both multiples of 8, and there is no
    // chroma subsampling. Each 8 x 8 block is therefore a single flat colour, and compression
    // hardly disturbs it. Tag 0x0112 is the EXIF orientation.
    const std::string script = R"(
import sys, os
from PIL import Image
im = Image.new('RGB', (48, 32))
for (x, y, c) in [(0, 0, (220, 30, 30)), (24, 0, (30, 200, 40)), (0, 16, (40, 40, 210)), (24, 16, (250, 250, 250))]:
    im.paste(c, (x, y, x + 24, y + 16))
for o in range(1, 9):
    e = Image.Exif()
    e[0x0112] = o
    im.save(os.path.join(sys.argv[1], 'o%d.jpg' % o), exif=e.tobytes(), quality=95, subsampling=0)
)";
    ASSERT_EQ(test::run_pillow(script, {dir_->path().string()}).exit_code, 0);
    // Pillow turns the pictures and saves them as PNG, so the reference loses nothing further.
    // These files must be written after the JPEG files they are read from.
    const std::string transpose = R"(
import sys, os
from PIL import Image, ImageOps
for o in range(1, 9):
    im = ImageOps.exif_transpose(Image.open(os.path.join(sys.argv[1], 'o%d.jpg' % o)))
    im.save(os.path.join(sys.argv[1], 'upright%d.png' % o))
)";
    ASSERT_EQ(test::run_pillow(transpose, {dir_->path().string()}).exit_code, 0);
    std::vector<fs::path> uprights;
    for (int o = 1; o <= 8; ++o) uprights.push_back(file("upright" + std::to_string(o) + ".png"));
    test::TempDir work;
    std::vector<test::PeerPicture> peers;
    std::string error;
    ASSERT_TRUE(test::pillow_decode(uprights, work.path(), peers, error)) << error;
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE("orientation " + std::to_string(o));
        const Loaded l = load(file("o" + std::to_string(o) + ".jpg"));
        ASSERT_EQ(l.result.status, PictureStatus::ok) << l.result.reason;
        // Orientations 5 to 8 include a quarter turn or a transposition, so the 48 x 32 file
        // stands 32 x 48.
        const bool swapped = o >= 5;
        ASSERT_EQ(l.width, swapped ? 32 : 48);
        ASSERT_EQ(l.height, swapped ? 48 : 32);
        // The reported original size is the upright one, not the size stored in the file:
        // orientation 6 gives 32, although the JPEG is 48 wide.
        EXPECT_EQ(l.result.original_width, static_cast<std::uint32_t>(l.width));
        // Orientations count from 1 and the vector from 0.
        const Difference d = compare(l, peers[static_cast<std::size_t>(o - 1)]);
        // Three levels leave room for JPEG loss but not for a wrong turn. Red 220 where 30 belongs
        // is 55 against 7, a difference of 48.
        EXPECT_LE(d.largest, 3) << "6-bit levels";
    }
}

// Header checks: the size each format claims, the limits, and headers that
// cannot be read. No decoder runs here.
Bytes jpeg_with_frame(std::uint32_t w, std::uint32_t h, bool with_end = true) {
    // Height goes before width, each as two bytes with the high one first, so 65,535 is the
    // largest side a case can ask for. Larger values would be cut to their low 16 bits.
    Bytes v{0xFF,
            0xD8,
            0xFF,
            0xC0,
            0,
            11,
            8,
            static_cast<std::uint8_t>(h >> 8),
            static_cast<std::uint8_t>(h),
            static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(w),
            1,
            1,
            0x11,
            0};
    // The scan data contains FF 00, a stuffed byte, and FF D0, a restart marker. A search for the
    // end of the file has to pass over both and accept only FF D9.
    v.insert(v.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56});
    if (with_end) v.insert(v.end(), {0xFF, 0xD9});
    return v;
}

// The screen and the image inside it have separate sizes, so a case can make either one too large
// by itself. The compressed data yields one pixel whatever sizes are claimed, which is how the 2 x
// 2 case comes to lack three of its four.
Bytes gif_with(std::uint32_t screen_w, std::uint32_t screen_h, std::uint32_t w, std::uint32_t h) {
    Bytes v{'G', 'I', 'F', '8', '9', 'a'};
    test::put_le16(v, screen_w);
    test::put_le16(v, screen_h);
    v.insert(v.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0});
    test::put_le16(v, w);
    test::put_le16(v, h);
    // flags; code size 2; one block: clear (4), index 0, end (5) in 3-bit codes.
    v.insert(v.end(), {0, 2, 2, 0x44, 0x01, 0, 0x3B});
    return v;
}

// Writes a 24-bit BMP whose header and pixel data can each be given the wrong length. A negative
// height means rows stored from the top down. With no pixel_bytes the rows are missing, so a case
// expecting too_large also shows that the size is judged before the data.
Bytes bmp_with(std::int32_t w, std::int32_t h, std::uint32_t info = 40, std::size_t pixel_bytes = 0) {
    Bytes v{'B', 'M'};
    test::put_le32(v, 0);
    test::put_le32(v, 0);
    // Pixels start right after the 14-byte file header and the info header, at byte 54 for the
    // usual 40.
    test::put_le32(v, 14 + info);
    test::put_le32(v, info);
    test::put_le32(v, static_cast<std::uint32_t>(w));
    test::put_le32(v, static_cast<std::uint32_t>(h));
    test::put_le16(v, 1);
    test::put_le16(v, 24);
    // The fields written so far end at byte 30. Zeros fill the rest of the info header, and
    // pixel_bytes then adds rows: 3 x 2 pixels need 24, since a row of 9 bytes is padded to 12.
    v.resize(14 + info, 0);
    v.resize(v.size() + pixel_bytes, 0);
    return v;
}

// The older 12-byte header holds its sizes in 16 bits, so pixels start at 14 + 12 = 26. Rows are
// padded to a multiple of four: width 3 gives (9 + 3) / 4 * 4 = 12 bytes.
Bytes bmp_core(std::uint16_t w, std::uint16_t h) {
    Bytes v{'B', 'M'};
    test::put_le32(v, 0);
    test::put_le32(v, 0);
    test::put_le32(v, 26);
    test::put_le32(v, 12);
    test::put_le16(v, w);
    test::put_le16(v, h);
    test::put_le16(v, 1);
    test::put_le16(v, 24);
    v.resize(v.size() + std::size_t{h} * ((w * 3u + 3) / 4 * 4), 0);
    return v;
}

// chunk must point to at least four characters, as exactly four are copied without looking for an
// end.
Bytes webp_with(const char* chunk, const Bytes& payload) {
    Bytes v{'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows it: 4 bytes of WEBP, 8 of chunk name and length, then the
    // payload.
    test::put_le32(v, static_cast<std::uint32_t>(12 + payload.size()));
    v.insert(v.end(), {'W', 'E', 'B', 'P'});
    v.insert(v.end(), chunk, chunk + 4);
    test::put_le32(v, static_cast<std::uint32_t>(payload.size()));
    v.insert(v.end(), payload.begin(), payload.end());
    return v;
}

// Lossless WebP packs each side less one into 14 bits, width lowest. 16384 is stored as 16383,
// which fills the field, so a wider value would spill into the height.
Bytes vp8l(std::uint32_t w, std::uint32_t h) {
    Bytes p{0x2F};
    test::put_le32(p, (w - 1) | (h - 1) << 14);
    return webp_with("VP8L", p);
}

// The extended header holds each side less one in 24 bits, low byte first. A width of 2^24 is thus
// stored as FF FF FF, the widest canvas the format can claim.
Bytes vp8x(std::uint32_t w, std::uint32_t h, std::uint8_t flags = 0) {
    Bytes p{flags, 0, 0, 0};
    for (std::uint32_t v : {w - 1, h - 1})
        for (int s = 0; s < 24; s += 8) p.push_back(static_cast<std::uint8_t>(v >> s));
    return webp_with("VP8X", p);
}

// The claimed size is backed by just 200 bytes of image data. Deflate expands about a thousandfold
// at best, enough for 64 x 64 pixels but not for the 67 million of 16384 x 4096; the table expects
// ok for the first and unreadable for the second.
Bytes png_claiming(std::uint32_t w, std::uint32_t h) {
    Bytes v = test::png_start(w, h);
    test::put_png_chunk(v, "IDAT", Bytes(200, 0));
    test::put_png_chunk(v, "IEND", {});
    return v;
}

TEST(PictureHeaders, SizesAndLimits) {
    const auto unreadable = PictureStatus::unreadable, too_large = PictureStatus::too_large,
               fine = PictureStatus::ok;
    // A width of 0 means the case does not check dimensions, which suits the refused ones.
    struct Case {
        const char* what;
        PictureFormat format;
        Bytes bytes;
        PictureStatus status;
        std::uint32_t width = 0, height = 0;
    };
    // Kept in a variable because the case cut inside IHDR takes two iterators, which must come
    // from the same vector. Its 20 bytes end after the width, before the height.
    const Bytes small_png = png_claiming(4, 4);
    // The area limit is 16384 x 4096 = 67,108,864 pixels, which is also 8192 x 8192. Cases sit on
    // the limit and one row past it, so a comparison off by one fails here.
    const std::vector<Case> cases{
        {"JPEG at the side and area limits", PictureFormat::jpeg, jpeg_with_frame(16384, 4096), fine, 16384,
         4096},
        {"JPEG 8192 x 8192", PictureFormat::jpeg, jpeg_with_frame(8192, 8192), fine, 8192, 8192},
        // JPEG's own limit: the decode is scaled down to what the reduction needs.
        {"JPEG past the other formats' side", PictureFormat::jpeg, jpeg_with_frame(16385, 1), fine, 16385, 1},
        {"JPEG past the other formats' area", PictureFormat::jpeg, jpeg_with_frame(16384, 4097), fine, 16384,
         4097},
        {"JPEG 65,535 x 65,535", PictureFormat::jpeg, jpeg_with_frame(65535, 65535), fine, 65535, 65535},
        {"JPEG without its end", PictureFormat::jpeg, jpeg_with_frame(8, 8, false), unreadable},
        {"JPEG height 0 (DNL)", PictureFormat::jpeg, jpeg_with_frame(8, 0), unreadable},
        {"PNG 100,000 x 100,000 in a few hundred bytes", PictureFormat::png, png_claiming(100000, 100000),
         too_large},
        {"PNG 16384 x 4096 in a few hundred bytes", PictureFormat::png, png_claiming(16384, 4096),
         unreadable},
        {"PNG 64 x 64 in a few hundred bytes", PictureFormat::png, png_claiming(64, 64), fine, 64, 64},
        {"PNG width 0", PictureFormat::png, png_claiming(0, 5), unreadable},
        {"PNG cut inside IHDR", PictureFormat::png, Bytes(small_png.begin(), small_png.begin() + 20),
         unreadable},
        {"GIF", PictureFormat::gif, gif_with(1, 1, 1, 1), fine, 1, 1},
        {"GIF screen too wide", PictureFormat::gif, gif_with(20000, 1, 1, 1), too_large},
        {"GIF image too tall", PictureFormat::gif, gif_with(1, 1, 1, 20000), too_large},
        {"GIF codes for 1 of 4 pixels", PictureFormat::gif, gif_with(2, 2, 2, 2), unreadable},
        {"GIF empty image", PictureFormat::gif, gif_with(1, 1, 0, 1), unreadable},
        {"BMP top-down", PictureFormat::bmp, bmp_with(3, -2, 40, 24), fine, 3, 2},
        {"BMP core header", PictureFormat::bmp, bmp_core(3, 2), fine, 3, 2},
        {"BMP 20,000 wide", PictureFormat::bmp, bmp_with(20000, 10), too_large},
        {"BMP height -2^31", PictureFormat::bmp, bmp_with(1, INT32_MIN), too_large},
        {"BMP rows missing", PictureFormat::bmp, bmp_with(100, 100, 40, 300), unreadable},
        {"BMP width 0", PictureFormat::bmp, bmp_with(0, 10), unreadable},
        {"BMP 20-byte info header", PictureFormat::bmp, bmp_with(3, 2, 20, 24), unreadable},
        {"WebP lossless at the limit", PictureFormat::webp, vp8l(16384, 4096), fine, 16384, 4096},
        {"WebP lossless past the area", PictureFormat::webp, vp8l(16384, 4097), too_large},
        {"WebP extended canvas 2^24 wide", PictureFormat::webp, vp8x(1 << 24, 1), too_large},
        {"WebP animated", PictureFormat::webp, vp8x(10, 10, 0x02), unreadable},
        {"WebP with an unknown first chunk", PictureFormat::webp, webp_with("ALPH", Bytes(10, 0)),
         unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Checks that the built bytes are taken for the intended format, so that a refusal below
        // comes from the size or the structure and not from an unrecognized file.
        ASSERT_EQ(sniff_picture_format(c.bytes.data(), c.bytes.size()), c.format);
        const PictureHeader h = check_picture_header(c.format, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(h.status, c.status) << h.reason;
        // Ties the two together in both directions: ok has an empty reason, and a refusal has one
        // to show.
        EXPECT_EQ(h.status == fine, h.reason.empty()) << h.reason;
        if (c.width != 0) {
            EXPECT_EQ(h.width, c.width);
            EXPECT_EQ(h.height, c.height);
        }
    }
    const PictureHeader bomb = check_picture_header(PictureFormat::png, png_claiming(100000, 100000).data(),
                                                    png_claiming(100000, 100000).size());
    // The refusal names the claimed size, so a user can see why a tiny file is called too large.
    EXPECT_NE(bomb.reason.find("100000 x 100000"), std::string::npos) << bomb.reason;
}

// The fuzzers lower the pixel count; a size past it must meet the same
// refusal as one past the real limit, and nothing may raise the real one.
TEST(PictureHeaders, LoweredPixelLimit) {
    // The limit belongs to the whole process. Resetting it in a destructor covers every way out of
    // the test, so later tests do not run with the lowered value.
    struct Restore {
        ~Restore() { set_picture_pixel_limit(0); }
    } restore;
    const auto status = [](const Bytes& b, PictureFormat f) {
        return check_picture_header(f, b.data(), b.size());
    };
    // Sets 4096 pixels. 64 x 64 meets that exactly and passes, while 65 x 64 = 4160 is refused.
    set_picture_pixel_limit(64 * 64);
    EXPECT_EQ(picture_pixel_limit(), 64u * 64u);
    EXPECT_EQ(status(png_claiming(64, 64), PictureFormat::png).status, PictureStatus::ok);
    const PictureHeader past = status(png_claiming(65, 64), PictureFormat::png);
    EXPECT_EQ(past.status, PictureStatus::too_large);
    // The message takes its total from the lowered limit, 4096, while the side limit remains
    // 16384.
    EXPECT_NE(past.reason.find("65 x 64 pixels is too large (at most 16384 on a side and 4096 in all)"),
              std::string::npos)
        << past.reason;
    EXPECT_EQ(status(bmp_with(65, 64), PictureFormat::bmp).status, PictureStatus::too_large);
    // A JPEG's limit applies to its scaled decode, so the load refuses it.
    const Bytes jpeg = jpeg_with_frame(8192, 8192);
    // At 8192 x 8192 even a decode at one eighth has 1024 x 1024 = 1,048,576 pixels, far above
    // 4096. The header check accepts this same size under the real limit.
    Image image;
    Palette palette{};
    const PictureResult loaded = load_picture_memory(image, palette, jpeg.data(), jpeg.size());
    EXPECT_EQ(loaded.status, PictureStatus::too_large) << loaded.reason;
    EXPECT_EQ(image.pixels, nullptr);

    // Zero and a value one above the maximum both lead back to the real limit, so a caller can
    // lower it but not lift it.
    for (const std::uint64_t back : {std::uint64_t{0}, picture_max_pixels + 1}) {
        set_picture_pixel_limit(back);
        EXPECT_EQ(picture_pixel_limit(), picture_max_pixels);
        EXPECT_EQ(status(vp8l(16384, 4096), PictureFormat::webp).status, PictureStatus::ok);
        EXPECT_EQ(status(vp8l(16384, 4097), PictureFormat::webp).status, PictureStatus::too_large);
    }
}

// The formats without a header check of their own are refused in words
// that list, from the table, every format that has one.
TEST(Headers, OtherFormatsAreRefusedByTheTablesNames) {
    const Bytes pcx = {0x0A, 5, 1, 8};
    for (PictureFormat format : {PictureFormat::pcx, PictureFormat::other}) {
        const PictureHeader h = check_picture_header(format, pcx.data(), pcx.size());
        EXPECT_EQ(h.status, PictureStatus::unreadable);
        EXPECT_EQ(h.reason, "not a PNG, JPEG, GIF, BMP, WebP, TIFF, HEIC or AVIF file");
    }
    EXPECT_STREQ(picture_format_name(PictureFormat::webp), "WebP");
    EXPECT_STREQ(picture_format_name(PictureFormat::other), "");
}

TEST(PictureHeaders, FormatsByTheirFirstBytes) {
    // Near misses stand beside the real signatures: one byte short, one byte wrong, or the right
    // container with other contents. PCX has an enumerator of its own, yet its bytes are reported
    // as other.
    const std::vector<std::pair<Bytes, PictureFormat>> cases{
        {{0x89, 'P', 'N', 'G'}, PictureFormat::png},
        {{0x89, 'P', 'N'}, PictureFormat::other},
        {{0xFF, 0xD8, 0xFF}, PictureFormat::jpeg},
        {{0xFF, 0xD8, 0x00}, PictureFormat::other},
        {{'G', 'I', 'F', '8', '7', 'a'}, PictureFormat::gif},
        {{'G', 'I', 'F', '8', '8', 'a'}, PictureFormat::other},
        {{'B', 'M'}, PictureFormat::bmp},
        {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'}, PictureFormat::webp},
        {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}, PictureFormat::other},
        {{0x0A, 5, 1, 8}, PictureFormat::other}, // PCX
        {{}, PictureFormat::other},
    };
    // The empty case passes a size of 0 and a data() that may be null, so the sniffer has to look
    // at the size before the bytes.
    for (const auto& [bytes, format] : cases)
        EXPECT_EQ(sniff_picture_format(bytes.data(), bytes.size()), format) << testing::PrintToString(bytes);
}

// The upright size fits 2048 x 1024 with the aspect kept; smaller pictures
// keep every pixel.
TEST(PictureReduction, FitSizes) {
    // Each row is source width and height, then the expected ones. 4000 x 3000 is bound by its
    // height: 4000 * 1024 / 3000 = 1365.3 gives 1365. 16384 x 1 would shrink to an eighth of a row
    // and is held at 1, and 2049 x 10 gives 9.995, which rounds back to 10.
    const std::vector<std::array<std::uint32_t, 4>> cases{
        {2048, 1024, 2048, 1024}, {4000, 3000, 1365, 1024}, {3000, 4000, 768, 1024},
        {4096, 2048, 2048, 1024}, {16384, 1, 2048, 1},      {1, 16384, 1, 1024},
        {2049, 10, 2048, 10},     {100, 16384, 6, 1024},    {640, 480, 640, 480},
    };
    for (const auto& c : cases) {
        std::uint32_t w = 0, h = 0;
        fit_size(c[0], c[1], 2048, 1024, w, h);
        EXPECT_EQ(w, c[2]) << c[0] << " x " << c[1];
        EXPECT_EQ(h, c[3]) << c[0] << " x " << c[1];
    }
}

// Output starts as 0xEE, so a pixel the reducer leaves unwritten shows up in the comparisons. Rows
// go in from top to bottom, h of them, and out must not be resized meanwhile, as the reducer was
// given its address.
Bytes reduce(const Bytes& rgba, std::uint32_t w, std::uint32_t h, std::uint32_t ow, std::uint32_t oh) {
    Bytes out(std::size_t{ow} * oh * 4, 0xEE);
    AreaReducer r;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(r.start(w, h, ow, oh, out.data()));
    for (std::uint32_t y = 0; y < h; ++y) r.add_row(&rgba[std::size_t{y} * w * 4]);
    return out;
}

// Area averaging in linear light: flat colours stay exact at any factor, a
// one-pixel black and white pattern becomes the grey it looks like (sRGB
// 188, not 128), and no source pixel is skipped.
TEST(PictureReduction, AreaAverageInLinearLight) {
    // Every 8-bit value must survive the trip to linear light and back; without that a flat colour
    // could not stay exact after averaging.
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(srgb_from_linear(srgb_to_linear(static_cast<std::uint8_t>(v))), v);

    // These sides do not divide evenly by the output sizes, except down to 1 x 1, so source pixels
    // are split between neighbouring outputs and rounding errors in the weights would show.
    const std::uint32_t w = 301, h = 203;
    // Alpha stays 0 in this input, and the check below still expects 255: the reducer's output is
    // opaque whatever the fourth byte holds.
    Bytes flat(std::size_t{w} * h * 4);
    for (std::size_t i = 0; i < flat.size(); i += 4) flat[i] = 17, flat[i + 1] = 200, flat[i + 2] = 91;
    for (auto [ow, oh] : {std::pair{300u, 200u}, {151u, 102u}, {7u, 5u}, {1u, 1u}}) {
        const Bytes out = reduce(flat, w, h, ow, oh);
        for (std::size_t i = 0; i < out.size(); i += 4)
            ASSERT_TRUE(out[i] == 17 && out[i + 1] == 200 && out[i + 2] == 91 && out[i + 3] == 255)
                << ow << " x " << oh << " at " << i / 4;
    }

    Bytes checker(64 * 32 * 4);
    for (std::size_t i = 0; i < 64 * 32; ++i) {
        const std::uint8_t v = ((i % 64) + (i / 64)) % 2 ? 255 : 0;
        checker[4 * i] = checker[4 * i + 1] = checker[4 * i + 2] = v;
    }
    // Each output pixel covers two white and two black ones, 0.5 in linear light, which is 188 in
    // sRGB.
    const Bytes half = reduce(checker, 64, 32, 32, 16);
    for (std::size_t i = 0; i < half.size(); i += 4) ASSERT_EQ(half[i], 188) << i / 4;

    // One white pixel in black, 5 x 5 down to 2 x 2: it lands in the
    // bottom-right output pixel with weight (1/2.5)^2 in linear light.
    Bytes dot(5 * 5 * 4, 0);
    // Sets only red, of the pixel at column 4, row 4. Each output pixel spans 2.5 source pixels a
    // side, so this one lies wholly in the last of the four, with weight 1 / 6.25 = 0.16.
    dot[(4 * 5 + 4) * 4] = 255;
    const Bytes small = reduce(dot, 5, 5, 2, 2);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(small[3 * 4], srgb_from_linear(0.16f));
}

// Spreads the colours over n pixels in a scrambled but fixed order. 7919 is prime and shares no
// factor with the list sizes used here, so any run of colours.size() pixels shows each colour
// once. With 256 colours, pixel 1 gets colour 239.
Bytes rgba_of(const std::vector<std::array<std::uint8_t, 3>>& colours, std::size_t n) {
    Bytes v;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& c = colours[(i * 7919) % colours.size()];
        v.insert(v.end(), {c[0], c[1], c[2], 255});
    }
    return v;
}

// Up to 256 colours are kept exactly; up to 256 as the display shows them
// (6 bits) too; more go to the quantizer, whose answer does not depend on
// its thread count.
TEST(PictureColours, ExactOrQuantized) {
    std::vector<std::array<std::uint8_t, 3>> colours;
    for (int i = 0; i < 256; ++i)
        colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(i * 7)});
    // 3072 pixels, more than the longest colour list of 3000, so every colour in a list really
    // occurs in the picture.
    const std::uint32_t w = 64, h = 48;
    Bytes indices(w * h);
    Palette palette{};

    const Bytes exact = rgba_of(colours, w * h);
    ColourChoice c = choose_colours(exact.data(), w, h, indices.data(), palette);
    ASSERT_EQ(c.status, PictureStatus::ok);
    EXPECT_FALSE(c.quantized);
    for (std::size_t i = 0; i < w * h; ++i)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(palette[3 * indices[i] + k], exact[4 * i + k] >> 2);
    // Pixel 1 holds colour 239 of the list but must get index 1, so the numbering follows the
    // pixels and not the colour values.
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 1); // in order of first appearance

    // 512 colours that pair up at 6 bits.
    auto doubled = colours;
    // The flipped bits are among the lowest two, which the shift to 6 bits drops. Each new colour
    // differs from its partner at 8 bits and equals it in the palette, so 512 colours need no more
    // than 256 entries.
    for (const auto& col : colours)
        doubled.push_back(
            {static_cast<std::uint8_t>(col[0] ^ 1), col[1], static_cast<std::uint8_t>(col[2] ^ 2)});
    const Bytes pairs = rgba_of(doubled, w * h);
    c = choose_colours(pairs.data(), w, h, indices.data(), palette);
    EXPECT_FALSE(c.quantized);
    for (std::size_t i = 0; i < w * h; ++i)
        for (int k = 0; k < 3; ++k) ASSERT_EQ(palette[3 * indices[i] + k], pairs[4 * i + k] >> 2);

    std::vector<std::array<std::uint8_t, 3>> many;
    // All 3000 colours differ, and merging at 6 bits cannot save them: each run of 48 shares a
    // blue level and still has at least 12 red levels, so well over 256 remain.
    for (int i = 0; i < 3000; ++i)
        many.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11),
                        static_cast<std::uint8_t>(i / 12)});
    const Bytes photo = rgba_of(many, w * h);
    std::map<int, std::pair<Bytes, Palette>> by_threads;
    for (int threads : {1, 3, 8}) {
        const ScopedQuantizerThreads scoped(threads);
        Bytes ix(w * h);
        Palette pal{};
        c = choose_colours(photo.data(), w, h, ix.data(), pal);
        ASSERT_EQ(c.status, PictureStatus::ok) << c.reason;
        EXPECT_TRUE(c.quantized);
        // Keeps the indices and the palette together, because the same picture with its palette in
        // another order would still count as a different answer.
        by_threads[threads] = {ix, pal};
    }
    EXPECT_EQ(by_threads[1], by_threads[3]);
    EXPECT_EQ(by_threads[1], by_threads[8]);
}

// A large picture through the whole loader: reduced to fit, its original
// size reported, the colours of a flat picture exact.
TEST(PictureReduction, LargePictureLoadsReduced) {
    // This test is not part of Peers, so it has to check for Pillow itself and use its own
    // directory.
    if (!test::have_pillow()) GTEST_SKIP() << "no Pillow";
    test::TempDir dir;
    const std::string script = R"(
import sys
from PIL import Image
im = Image.new('RGB', (5000, 1200), (30, 60, 90))
im.paste((250, 250, 250), (0, 0, 2500, 1200))
im.save(sys.argv[1])
)";
    ASSERT_EQ(test::run_pillow(script, {(dir / "wide.png").string()}).exit_code, 0);
    const Loaded l = load(dir / "wide.png");
    ASSERT_EQ(l.result.status, PictureStatus::ok) << l.result.reason;
    EXPECT_TRUE(l.result.reduced);
    EXPECT_EQ(l.result.original_width, 5000u);
    EXPECT_EQ(l.result.original_height, 1200u);
    ASSERT_EQ(l.width, 2048);
    // The width sets the scale: 1200 * 2048 / 5000 = 491.52, which rounds to 492.
    ASSERT_EQ(l.height, 492);
    // The halves meet inside output column 1024 (2500 / (5000 / 2048)).
    for (int y = 0; y < l.height; y += 61) {
        // Samples each chosen row at both outer edges and one column to either side of 1024, where
        // the halves meet. Column 1024 itself is left out, so no exact blend is demanded there.
        const std::size_t row = static_cast<std::size_t>(y) * 2048;
        EXPECT_EQ(ours(l, row, 0), 250 >> 2);
        EXPECT_EQ(ours(l, row + 1023, 1), 250 >> 2);
        EXPECT_EQ(ours(l, row + 1025, 0), 30 >> 2);
        EXPECT_EQ(ours(l, row + 2047, 2), 90 >> 2);
    }
}

// Every prefix of a small file of each format: refused, or (once only the
// trailer is missing) the whole picture. Never a partial one, and a failed
// load leaves the record empty and the palette untouched.
TEST_F(Peers, TruncatedFilesAreRefusedWhole) {
    // The picture has 273 pixels, all of different colours even at 6 bits, so the PNG goes through
    // the quantizer. The equality checks below therefore also need its answer to repeat from load
    // to load.
    const std::string script = R"(
import sys
from PIL import Image
im = Image.new('RGB', (21, 13))
im.putdata([(x * 12, y * 19, (x * y) % 256) for y in range(13) for x in range(21)])
im.save(sys.argv[1] + '.jpg')
im.save(sys.argv[1] + '.webp')
im.save(sys.argv[1] + '.png')
p = im.quantize(40)
p.save(sys.argv[1] + '.gif')
p.save(sys.argv[1] + '.bmp')
)";
    ASSERT_EQ(test::run_pillow(script, {file("cut").string()}).exit_code, 0);
    for (const char* ext : {".png", ".jpg", ".gif", ".bmp", ".webp"}) {
        SCOPED_TRACE(ext);
        const Bytes whole = test::read_file(file(std::string("cut") + ext));
        // The complete file gives the reference that each accepted prefix has to equal.
        const Loaded full = load_bytes(whole);
        ASSERT_EQ(full.result.status, PictureStatus::ok) << full.result.reason;
        int refused = 0;
        // Starts with an empty file and stops one byte short of the whole.
        for (std::size_t n = 0; n < whole.size(); ++n) {
            const Bytes part(whole.begin(), whole.begin() + static_cast<long>(n));
            Image image;
            // The record begins with a 2 x 2 picture in it, so a null pointer and a size of 0
            // after a failure prove that the load cleared it, not that it was empty all along.
            image.pixels = static_cast<std::uint8_t*>(std::malloc(4));
            image.size = 4;
            image.width = image.height = 2;
            Palette palette;
            // 0xAB is 171, above the 63 a 6-bit palette entry can reach, so any entry the load
            // writes is visible.
            palette.fill(0xAB);
            const PictureResult r = load_picture_memory(image, palette, part.data(), part.size());
            if (r.status == PictureStatus::ok) {
                // Building a vector from the pixels compares the size as well as the contents, so
                // a shorter picture cannot pass as a match.
                ASSERT_EQ(Bytes(image.pixels, image.pixels + image.size), full.indices) << "prefix of " << n;
                ASSERT_EQ(palette, full.palette) << "prefix of " << n;
                continue;
            }
            ++refused;
            // A cut file is unreadable, never too_large: its claimed size is small, so another
            // status would mean that garbage was read as dimensions.
            ASSERT_EQ(r.status, PictureStatus::unreadable) << n;
            ASSERT_FALSE(r.reason.empty()) << n;
            ASSERT_EQ(image.pixels, nullptr) << n;
            ASSERT_EQ(image.size, 0u);
            for (std::uint8_t b : palette) ASSERT_EQ(b, 0xAB) << n;
        }
        // At most 39 prefixes may be accepted, which leaves room for a missing trailer. Without
        // this bound a loader that accepted much shorter prefixes could pass, as long as its
        // pixels matched.
        EXPECT_GT(refused, static_cast<int>(whole.size()) - 40);
    }
}

} // namespace

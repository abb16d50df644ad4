// Whole runs of the real program on PNG, JPEG, GIF, BMP and WebP files: the
// same picture in every container gives the PCX's .85S byte for byte, a
// large picture is reduced before the view, and broken, bomb-like and
// unsupported files end with exit 1 and their messages.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pcx_fixture.h"
#include "picture_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class PictureRuns : public testing::Test {
  protected:
    void SetUp() override {
        if (!test::have_pillow()) GTEST_SKIP() << "no Pillow for " << test::system_python;
    }
    test::RunResult run(const std::string& script, const std::string& picture,
                        std::vector<std::string> framing = {}) {
        test::RunOptions options;
        options.cwd = dir.path();
        std::error_code ec;
        fs::remove(dir / "OUT.85S", ec);
        std::vector<std::string> args{"--keys", script};
        args.insert(args.end(), framing.begin(), framing.end());
        args.insert(args.end(), {picture, "OUT", "v"});
        return test::run_tintcrop(args, options);
    }
    // At zoom 1 by number: a PCX file starts there, the other formats at fill.
    Bytes capture(const std::string& picture, const std::string& zoom = "1",
                  std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"--zoom", zoom});
        const test::RunResult r = run("enter", picture, options);
        EXPECT_EQ(r.exit_code, 0) << picture << ": " << r.out << r.err;
        EXPECT_EQ(r.out.rfind("Wrote ./OUT.85S: variable v, 3142 bytes", 0), 0u) << picture << ": " << r.out;
        return fs::exists(dir / "OUT.85S") ? test::read_file(dir / "OUT.85S") : Bytes{};
    }
    void pillow(const std::string& script) {
        const test::RunResult r = test::run_pillow(script, {dir.path().string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    test::TempDir dir;
};

// 256 colours of many greys, each used, in a 160 x 100 picture that covers
// the window at zoom 1; the palette in the files differs in order between
// containers (Pillow rewrites it for some), the greys per pixel do not.
TEST_F(PictureRuns, SameCaptureFromEveryContainer) {
    pillow(R"(
import sys, os
from PIL import Image
d = sys.argv[1]
j = lambda n: os.path.join(d, n)
im = Image.new('P', (160, 100))
im.putpalette([v for i in range(256) for v in ((i * 53) % 256, (i * 101 + 7) % 256, (255 - i * 29) % 256)])
im.putdata([(x * 3 + (y // 2) * 17 + (x * y) % 5) % 256 for y in range(100) for x in range(160)])
im.save(j('pic.pcx'))
im.save(j('pic_p.png'))
im.convert('RGB').save(j('pic_rgb.png'))
im.save(j('pic.gif'))
im.save(j('pic.bmp'))
im.convert('RGB').save(j('pic.webp'), lossless=True)
# Entry 9 transparent in the GIF and PNG, white in the PCX.
im.save(j('key.gif'), transparency=9)
im.save(j('key.png'), transparency=9)
pal = im.getpalette()
pal[27:30] = [255, 255, 255]
im.putpalette(pal)
im.save(j('white.pcx'))
)");
    const Bytes pcx = capture("pic.pcx");
    ASSERT_EQ(pcx.size(), 3142u);
    // Not a flat window: several different plane bytes.
    EXPECT_GT(std::set<std::uint8_t>(pcx.begin() + 68, pcx.begin() + 68 + 3072).size(), 4u);
    for (const char* name : {"pic_p.png", "pic_rgb.png", "pic.gif", "pic.bmp", "pic.webp"})
        EXPECT_EQ(capture(name), pcx) << name;

    const Bytes white = capture("white.pcx");
    EXPECT_NE(white, pcx);
    EXPECT_EQ(capture("key.gif"), white);
    EXPECT_EQ(capture("key.png"), white);
}

// Formats by content: a PNG named like a PCX (the .pcx added to a name
// without a dot) loads as a PNG.
TEST_F(PictureRuns, FormatByContentNotName) {
    pillow(R"(
import sys, os
from PIL import Image
Image.new('RGB', (128, 64), (200, 200, 200)).save(os.path.join(sys.argv[1], 'photo.pcx'), format='PNG')
)");
    const test::RunResult r = run("enter", "photo");
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(fs::exists(dir / "OUT.85S"));
}

// A 4096 x 2048 one-pixel black and white pattern framed at two of its
// pixels to a calculator pixel is averaged in linear light: the window
// shows flat sRGB 188, as a PCX of that grey does (both in the DOS
// conversion, which the PCX gets by default and the reduced picture when told).
TEST_F(PictureRuns, LargePictureIsReducedBeforeTheView) {
    pillow(R"(
import sys, os
from PIL import Image
im = Image.new('1', (4096, 2048))
im.putdata([(x + y) % 2 for y in range(2048) for x in range(4096)])
im.save(os.path.join(sys.argv[1], 'checker.png'))
)");
    std::array<std::uint8_t, 768> palette{};
    palette.fill(188);
    test::write_file(dir / "grey.pcx", test::make_pcx(128, 64, Bytes(128 * 64, 0), palette));
    const Bytes grey = capture("grey.pcx");
    ASSERT_FALSE(grey.empty());
    EXPECT_EQ(capture("checker.png", "0.5", {"--tone", "classic"}), grey);
}

// A picture larger than the window starts at fill, and Home goes back
// there; a PCX file of the same size starts at zoom 1, centred, as on DOS.
TEST_F(PictureRuns, LargerThanTheWindowStartsAtFillExceptPcx) {
    pillow(R"(
import sys, os
from PIL import Image
im = Image.new('RGB', (300, 200))
im.putdata([((x * 7) % 256, (y * 5) % 256, (x * y) % 256) for y in range(200) for x in range(300)])
im.save(os.path.join(sys.argv[1], 'big.png'))
)");
    test::write_file(dir / "big.pcx", test::make_pcx(300, 200, Bytes(300 * 200, 3), {}));
    auto repeat = [&](const std::string& keys, const std::string& picture) {
        const test::RunResult r = run(keys, picture);
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        const std::size_t at = r.out.find("to repeat: ");
        return at == std::string::npos ? std::string() : r.out.substr(at);
    };
    const std::string fill = repeat("enter", "big.png");
    EXPECT_EQ(fill, "to repeat: --at 150,100 --zoom 0.42668\n");
    EXPECT_EQ(repeat("pageup pageup left home enter", "big.png"), fill);
    EXPECT_EQ(repeat("enter", "big.pcx"), "to repeat: --at 150,100 --zoom 1\n");
    EXPECT_EQ(repeat("pageup left home enter", "big.pcx"), "to repeat: --at 150,100 --zoom 1\n");
}

Bytes truncated(const Bytes& v, std::size_t keep) {
    return Bytes(v.begin(), v.begin() + static_cast<long>(keep));
}

// Broken files of each format, pictures over the limits and unsupported
// kinds: exit 1, one line on standard output, the reason on standard error,
// nothing written.
TEST_F(PictureRuns, UnreadableAndTooLargeFilesEndWithTheirMessages) {
    pillow(R"(
import sys, os
from PIL import Image
d = sys.argv[1]
im = Image.new('RGB', (40, 30))
im.putdata([(x * 6, y * 8, (x * y) % 256) for y in range(30) for x in range(40)])
for ext in ('png', 'jpg', 'gif', 'bmp', 'webp'):
    im.save(os.path.join(d, 'good.' + ext))
im.save(os.path.join(d, 'anim.webp'), save_all=True, append_images=[im.rotate(90)], lossless=True)
)");
    auto good = [&](const char* ext) { return test::read_file(dir / (std::string("good.") + ext)); };
    Bytes bad_crc = good("png");
    bad_crc[bad_crc.size() - 30] ^= 0x55; // inside the IDAT data
    Bytes png_bomb = test::png_start(100000, 100000);
    test::put_png_chunk(png_bomb, "IDAT", Bytes(300, 0));
    test::put_png_chunk(png_bomb, "IEND", {});
    Bytes jpeg_bomb = good("jpg");
    for (std::size_t i = 2; i + 8 < jpeg_bomb.size(); ++i)
        if (jpeg_bomb[i] == 0xFF && jpeg_bomb[i + 1] == 0xC0) {
            jpeg_bomb[i + 5] = 0x3A; // 15,000 high
            jpeg_bomb[i + 6] = 0x98;
            jpeg_bomb[i + 7] = 0x4E; // 20,000 wide
            jpeg_bomb[i + 8] = 0x20;
            break;
        }
    Bytes no_table = good("jpg");
    for (std::size_t i = 2; i + 12 < no_table.size(); ++i)
        if (no_table[i] == 0xFF && no_table[i + 1] == 0xC0) {
            no_table[i + 12] = 3; // the first component's quantization table, never defined
            break;
        }
    Bytes bmp_method = good("bmp");
    bmp_method[28] = 7; // 7 bits a pixel

    struct Case {
        const char* name;
        Bytes bytes;
        const char* line; // after "Error: NAME "
    };
    const std::vector<Case> cases{
        {"crc.png", bad_crc, "is not a readable PNG picture"},
        {"cut.png", truncated(good("png"), good("png").size() / 2), "is not a readable PNG picture"},
        {"bomb.png", png_bomb, "is too large a PNG picture"},
        // Within JPEG's own limit, but its data cannot hold that many blocks.
        {"bomb.jpg", jpeg_bomb, "is not a readable JPEG picture"},
        {"cut.jpg", truncated(good("jpg"), good("jpg").size() - 3), "is not a readable JPEG picture"},
        {"table.jpg", no_table, "is not a readable JPEG picture"},
        {"cut.gif", truncated(good("gif"), good("gif").size() / 2), "is not a readable GIF picture"},
        {"cut.bmp", truncated(good("bmp"), good("bmp").size() / 2), "is not a readable BMP picture"},
        {"bits.bmp", bmp_method, "is not a readable BMP picture"},
        {"cut.webp", truncated(good("webp"), good("webp").size() - 10), "is not a readable WebP picture"},
        {"anim.webp", test::read_file(dir / "anim.webp"), "is not a readable WebP picture"},
        {"header.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1}, "is not a readable GIF picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(dir / c.name, c.bytes);
        const test::RunResult r = run("enter", c.name);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "Error: " + std::string(c.name) + " " + c.line + "\n");
        // libpng may put its own line first.
        const std::string reason = "tintcrop: " + std::string(c.name) + ": ";
        const std::size_t at = r.err.find(reason);
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_GT(r.err.size(), at + reason.size() + 1) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_FALSE(fs::exists(dir / "OUT.85S"));
    }
    // The good ones load (so the cases above fail for their faults alone).
    for (const char* ext : {"png", "jpg", "gif", "bmp", "webp"})
        EXPECT_EQ(run("esc", std::string("good.") + ext).exit_code, 2) << ext;
}

// No memory for the picture's block (300 x 200 indices, or the RGBA
// picture the colours are chosen from): exit 1 with the PCX reader's line.
TEST_F(PictureRuns, NoMemoryForThePicture) {
#if defined(__SANITIZE_ADDRESS__) || TINTCROP_HAS_ASAN
    GTEST_SKIP() << "the sanitizer's allocator cannot be preloaded over";
#else
    pillow(R"(
import sys, os
from PIL import Image
im = Image.new('RGB', (300, 200))
im.putdata([(x % 256, y, (x * y) % 256) for y in range(200) for x in range(300)])
im.save(os.path.join(sys.argv[1], 'many.png'))
im.quantize(100).save(os.path.join(sys.argv[1], 'few.png'))
)");
    for (const auto& [name, size] : {std::pair{"few.png", "60000"}, {"many.png", "240000"}}) {
        SCOPED_TRACE(name);
        test::RunOptions options;
        options.cwd = dir.path();
        options.env = {"LD_PRELOAD=" FAILMALLOC_PATH, std::string("TINTCROP_FAIL_MALLOC_SIZE=") + size};
        const test::RunResult r = test::run_tintcrop({"--keys", "enter", name, "OUT"}, options);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, std::string("Insufficient memory to load ") + name + "\n");
        EXPECT_NE(r.err.find("no memory"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "OUT.85S"));
    }
#endif
}

} // namespace

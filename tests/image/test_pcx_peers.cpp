// The reader against files from independent writers (Pillow, ImageMagick,
// netpbm), made at test time, against the bundled samples and against the
// peer corpus of PCX files from other projects.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image/pcx.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

// The system's Python, where Pillow is installed (not whatever is first on PATH).
const char* const python = "/usr/bin/python3";

// The static is set on the first call, so Python starts at most once for this check in a test
// process. The path is tested first, and without it nothing is run.
bool have_pillow() {
    static const bool ok =
        fs::exists(python) && test::run(python, {python, "-c", "import PIL.Image"}).exit_code == 0;
    return ok;
}

// A load's result as plain values, which stay usable after the Image is gone. The status starts as
// a failure, and size and pixels stay zero and empty unless the load returns ok, so callers check
// the status first.
struct Loaded {
    LoadStatus status = LoadStatus::cannot_open;
    int width = 0, height = 0;
    Bytes pixels;
    Palette palette{};
};

Loaded load_file(const fs::path& path) {
    Loaded l;
    Image image;
    l.status = load_pcx(image, path.c_str(), PaletteMode::read, l.palette);
    if (l.status == LoadStatus::ok) {
        l.width = image.width;
        l.height = image.height;
        // Copied out because image is local to this function; one byte per pixel, each a palette
        // index.
        l.pixels.assign(image.pixels, image.pixels + image.size);
    }
    return l;
}

// The 768 bytes at the file's end: the palette as the writer stored it.
Bytes file_palette(const fs::path& path) {
    const Bytes all = test::read_file(path);
    // A file shorter than 768 bytes gives an empty result instead of an iterator before its
    // beginning. The bytes are taken by position alone.
    return all.size() < 768 ? Bytes{} : Bytes(all.end() - 768, all.end());
}

// A failed ASSERT here marks the test as failed but returns only from this helper, so the calling
// test goes on with its next line.
void expect_palette_from_file(const Loaded& l, const fs::path& path) {
    const Bytes p8 = file_palette(path);
    ASSERT_EQ(p8.size(), 768u);
    // The loaded palette holds 6-bit components and the file 8-bit ones: 255 becomes 63 and 200
    // becomes 50. ASSERT stops at the first wrong byte instead of reporting hundreds.
    for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(l.palette[i], p8[i] >> 2) << "byte " << i;
}

// Our indices looked up in the file's 8-bit palette.
Bytes as_rgb(const Loaded& l, const Bytes& p8) {
    Bytes rgb;
    rgb.reserve(l.pixels.size() * 3);
    for (std::uint8_t i : l.pixels) {
        // Index i takes bytes 3i to 3i + 2, so p8 must hold all 768: index 255 reads bytes 765 to
        // 767.
        rgb.insert(rgb.end(), p8.begin() + 3 * i, p8.begin() + 3 * i + 3);
    }
    return rgb;
}

// Zero means equal in both size and content. Different sizes return the larger one, which cannot
// be zero, so a truncated or over-long picture never passes as equal. One count also keeps a bad
// decode to a single failure message.
std::size_t count_differences(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// Reads a binary PPM (P6, maxval 255) as width, height and RGB bytes.
bool read_ppm(const fs::path& path, int& width, int& height, Bytes& rgb) {
    const Bytes all = test::read_file(path);
    // The header is parsed as text from at most the first 64 bytes; the min keeps a shorter file
    // from being read past its end.
    std::string head(all.begin(), all.begin() + static_cast<long>(std::min<std::size_t>(all.size(), 64)));
    std::istringstream in(head);
    std::string magic;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Any field that fails to parse, such as a comment line in the header, leaves the stream
    // failed and the file is refused.
    if (magic != "P6" || maxval != 255 || !in) return false;
    // Exactly one whitespace byte separates maxval from the samples. For "P6\n37 23\n255\n" the
    // stream stands at 12 after maxval, and the samples start at 13.
    const std::size_t start = static_cast<std::size_t>(in.tellg()) + 1;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    // Missing samples are refused; bytes after the picture are ignored.
    if (all.size() < start + n) return false;
    rgb.assign(all.begin() + static_cast<long>(start), all.begin() + static_cast<long>(start + n));
    return true;
}

// Pillow's decoding of a PCX as palette indices (raw bytes in out.raw).
bool pillow_indices(const fs::path& pcx, const fs::path& out, int& width, int& height, Bytes& indices) {
    // The modes P and L hold one byte per pixel, so tobytes() compares directly with our indices.
    // Another mode fails the assert, and the exit code turns that into false. The pixels go to a
    // file and only the size to standard output.
    const std::string script = "import sys\nfrom PIL import Image\n"
                               "im = Image.open(sys.argv[1])\nassert im.mode in ('P', 'L'), im.mode\n"
                               "open(sys.argv[2], 'wb').write(im.tobytes())\nprint(im.width, im.height)\n";
    const auto r = test::run(python, {python, "-c", script, pcx.string(), out.string()});
    if (r.exit_code != 0) return false;
    std::istringstream(r.out) >> width >> height;
    indices = test::read_file(out);
    return true;
}

// Pillow writes an odd width padded to an even line; the picture uses every
// index, runs of several lengths and values of 0xC0 and above.
TEST(PcxPeers, PillowWriter) {
    if (!have_pillow()) GTEST_SKIP() << "no Pillow for " << python;
    test::TempDir dir;
    // Each run is 1 + y % 9 pixels long, from 1 in row 0 to 9 in row 8. Pixel (5, 2) is 5 // 3 *
    // 29 + 2 * 11 = 51. The second file holds what Pillow was given, 851 indices and then 768
    // palette bytes, so the test need not trust a second decode.
    const std::string script =
        "import sys\nfrom PIL import Image\n"
        "w, h = 37, 23\n"
        "im = Image.new('P', (w, h))\n"
        "pal = [(i * 3 + c * 85) % 256 for i in range(256) for c in range(3)]\n"
        "im.putpalette(pal)\n"
        "im.putdata([((x // (1 + y % 9)) * 29 + y * 11) % 256 for y in range(h) for x in range(w)])\n"
        "im.save(sys.argv[1])\n"
        "open(sys.argv[2], 'wb').write(im.tobytes() + bytes(pal))\n";
    const auto r =
        test::run(python, {python, "-c", script, (dir / "p.pcx").string(), (dir / "given.raw").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Bytes header = test::read_file(dir / "p.pcx");
    ASSERT_GE(header.size(), 128u);
    // Offset 66 is the low byte of the header's bytes per line. Without the padding, this test
    // would no longer cover a line that is longer than the picture is wide.
    EXPECT_EQ(header[66], 38) << "Pillow should pad the 37-pixel line";

    const Loaded l = load_file(dir / "p.pcx");
    ASSERT_EQ(l.status, LoadStatus::ok);
    ASSERT_EQ(l.width, 37);
    ASSERT_EQ(l.height, 23);
    const Bytes given = test::read_file(dir / "given.raw");
    ASSERT_EQ(given.size(), 37u * 23 + 768);
    // A reader that kept each line's pad byte would return 38 * 23 = 874 pixels instead of 851,
    // and the size mismatch alone would fail this.
    EXPECT_EQ(count_differences(l.pixels, Bytes(given.begin(), given.begin() + 37 * 23)), 0u);
    for (std::size_t i = 0; i < 768; ++i) {
        ASSERT_EQ(l.palette[i], given[37 * 23 + i] >> 2) << "byte " << i;
    }
}

// ImageMagick writes the same quantized picture as PPM and as PCX; the PCX
// read through its palette must give the PPM.
TEST(PcxPeers, ImageMagickWriter) {
    if (!test::have_program("convert")) GTEST_SKIP() << "no ImageMagick convert";
    test::TempDir dir;
    // The crop makes the width odd, and +repage drops the crop's offset. -write saves the PPM in
    // the middle of the command, after the colours are reduced, so both files come from the same
    // quantized picture.
    const auto r = test::run(
        "convert", {"convert", "rose:", "-crop", "37x23+5+5", "+repage", "-colors", "200", "-type", "Palette",
                    "-write", "ppm:" + (dir / "ref.ppm").string(), "PCX:" + (dir / "m.pcx").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int w = 0, h = 0;
    Bytes rgb;
    ASSERT_TRUE(read_ppm(dir / "ref.ppm", w, h, rgb));

    const Loaded l = load_file(dir / "m.pcx");
    ASSERT_EQ(l.status, LoadStatus::ok);
    ASSERT_EQ(l.width, w);
    ASSERT_EQ(l.height, h);
    expect_palette_from_file(l, dir / "m.pcx");
    // A PPM has no indices and the writer may order its palette as it likes, so only colours can
    // be compared.
    EXPECT_EQ(count_differences(as_rgb(l, file_palette(dir / "m.pcx")), rgb), 0u);
}

// netpbm's ppmtopcx from a PPM made here: odd width, 60 colours, runs.
TEST(PcxPeers, NetpbmWriter) {
    if (!test::have_program("ppmtopcx")) GTEST_SKIP() << "no netpbm ppmtopcx";
    test::TempDir dir;
    const int w = 41, h = 17;
    std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes rgb;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Runs are 1 to 5 pixels long. Pixel (10, 6) gives c = 5 + 18 = 23 and the colour 92,
            // 186, 83. With c at most 59, red reaches 236 and green falls to 78, so both fit a
            // byte, and red alone tells the 60 colours apart.
            const int c = (x / (1 + y % 5) + y * 3) % 60;
            rgb.push_back(static_cast<std::uint8_t>(c * 4));
            rgb.push_back(static_cast<std::uint8_t>(255 - c * 3));
            rgb.push_back(static_cast<std::uint8_t>((c * 37) % 256));
        }
    }
    Bytes file(ppm.begin(), ppm.end());
    file.insert(file.end(), rgb.begin(), rgb.end());
    test::write_file(dir / "in.ppm", file);
    // The shell is there for the redirection of ppmtopcx's output. The paths arrive as $1 and $2,
    // so their characters are not parsed as shell text; the extra "sh" fills $0.
    const auto r = test::run("/bin/sh", {"/bin/sh", "-c", "ppmtopcx -8bit \"$1\" > \"$2\"", "sh",
                                         (dir / "in.ppm").string(), (dir / "n.pcx").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    const Loaded l = load_file(dir / "n.pcx");
    ASSERT_EQ(l.status, LoadStatus::ok);
    ASSERT_EQ(l.width, w);
    ASSERT_EQ(l.height, h);
    expect_palette_from_file(l, dir / "n.pcx");
    EXPECT_EQ(count_differences(as_rgb(l, file_palette(dir / "n.pcx")), rgb), 0u);
}

// The bundled samples load, fit the limit, and decode as Pillow decodes them.
TEST(PcxPeers, BundledSamples) {
    struct {
        const char* name;
        int width, height;
    } const samples[] = {{"rose.pcx", 70, 46}, {"logo.pcx", 320, 200}, {"chelsea.pcx", 320, 200}};
    test::TempDir dir;
    for (const auto& s : samples) {
        SCOPED_TRACE(s.name);
        const fs::path path = test::source_dir() / "samples" / s.name;
        const Loaded l = load_file(path);
        ASSERT_EQ(l.status, LoadStatus::ok);
        EXPECT_EQ(l.width, s.width);
        EXPECT_EQ(l.height, s.height);
        expect_palette_from_file(l, path);
        // Without Pillow the status, size and palette checks above still count; only the
        // comparison of indices is left out.
        if (!have_pillow()) continue;
        int w = 0, h = 0;
        Bytes indices;
        ASSERT_TRUE(pillow_indices(path, dir / "s.raw", w, h, indices));
        EXPECT_EQ(w, l.width);
        EXPECT_EQ(h, l.height);
        EXPECT_EQ(count_differences(l.pixels, indices), 0u);
    }
}

// An 8-bit grey or palette PNG as its sample values and its palette (empty
// for grey).
struct Png {
    int width = 0, height = 0;
    Bytes samples;
    Bytes palette; // RGB triples
};

// Returns false for a file that cannot be opened, for a libpng error and for a PNG that is neither
// grey nor palette at 8 bits or fewer.
bool read_png(const fs::path& path, Png& png) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = p ? png_create_info_struct(p) : nullptr;
    bool ok = false;
    if (info && setjmp(png_jmpbuf(p)) == 0) {
        png_init_io(p, f);
        png_read_info(p, info);
        const int type = png_get_color_type(p, info);
        // Samples of 1, 2 or 4 bits are spread to one per byte with their values unchanged, so
        // index 3 stays 3 and compares with a PCX index.
        if (png_get_bit_depth(p, info) < 8) png_set_packing(p);
        if ((type == PNG_COLOR_TYPE_PALETTE || type == PNG_COLOR_TYPE_GRAY) &&
            png_get_bit_depth(p, info) <= 8) {
            // Applies the unpacking set above, so it must come before the rows are read.
            png_read_update_info(p, info);
            png.width = static_cast<int>(png_get_image_width(p, info));
            png.height = static_cast<int>(png_get_image_height(p, info));
            png.samples.assign(static_cast<std::size_t>(png.width) * png.height, 0);
            std::vector<png_bytep> rows(static_cast<std::size_t>(png.height));
            for (int y = 0; y < png.height; ++y) {
                // The row pointers lead into samples, which therefore must not be resized until
                // png_read_image has filled it.
                rows[static_cast<std::size_t>(y)] =
                    png.samples.data() + static_cast<std::size_t>(y) * png.width;
            }
            png_read_image(p, rows.data());
            png_colorp plte = nullptr;
            int n = 0;
            // A grey PNG leaves the palette empty, which is how the Corpus test tells the two
            // kinds apart.
            if (type == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(p, info, &plte, &n)) {
                for (int i = 0; i < n; ++i) {
                    png.palette.insert(png.palette.end(), {plte[i].red, plte[i].green, plte[i].blue});
                }
            }
            ok = true;
        }
    }
    png_destroy_read_struct(&p, info ? &info : nullptr, nullptr);
    std::fclose(f);
    return ok;
}

// The first line names the columns, and each later non-empty line becomes a map from column name
// to cell. A file that cannot be opened gives no rows.
std::vector<std::map<std::string, std::string>> read_manifest(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::map<std::string, std::string>> rows;
    std::string line;
    std::vector<std::string> names;
    auto split = [](const std::string& s) {
        std::vector<std::string> out;
        std::size_t start = 0;
        // Empty cells are kept, so "a", tab, tab, "b" gives three cells and the later columns stay
        // under their names.
        for (std::size_t tab; (tab = s.find('\t', start)) != std::string::npos; start = tab + 1) {
            out.push_back(s.substr(start, tab - start));
        }
        out.push_back(s.substr(start));
        return out;
    };
    if (std::getline(in, line)) names = split(line);
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const auto cells = split(line);
        std::map<std::string, std::string> row;
        // A short line leaves its last columns out of the map, and cells beyond the named columns
        // are dropped.
        for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) row[names[i]] = cells[i];
        rows.push_back(row);
    }
    return rows;
}

// Every corpus file gets the status the manifest gives; every file that loads
// matches its expected PNG, as indices and as colours through the file's palette.
TEST(PcxPeers, Corpus) {
    const fs::path corpus = test::peer_corpus_dir();
    // The empty path is tested first, since joining it with the name would look for a manifest in
    // the working directory.
    if (corpus.empty() || !fs::exists(corpus / "MANIFEST.tsv")) {
        GTEST_SKIP() << "no peer corpus beside the checkout";
    }
    const auto rows = read_manifest(corpus / "MANIFEST.tsv");
    ASSERT_FALSE(rows.empty());
    int compared = 0;
    for (const auto& row : rows) {
        const std::string name = row.at("path");
        SCOPED_TRACE(name);
        // The manifest stores the status as a number, so reordering the LoadStatus values would
        // make its rows disagree. A missing column or a cell that is no number throws and ends the
        // test.
        const int expected = std::stoi(row.at("our_status"));
        const Loaded l = load_file(corpus / name);
        EXPECT_EQ(static_cast<int>(l.status), expected);
        const auto png_name = row.find("expected_png");
        // Files that are refused, or that have no expected PNG, are checked for their status only.
        if (l.status != LoadStatus::ok || png_name == row.end() || png_name->second.empty()) continue;
        Png png;
        ASSERT_TRUE(read_png(corpus / png_name->second, png));
        ASSERT_EQ(l.width, png.width);
        ASSERT_EQ(l.height, png.height);
        expect_palette_from_file(l, corpus / name);
        EXPECT_EQ(count_differences(l.pixels, png.samples), 0u);
        const Bytes p8 = file_palette(corpus / name);
        Bytes png_rgb;
        for (std::uint8_t v : png.samples) {
            if (png.palette.empty()) {
                png_rgb.insert(png_rgb.end(), {v, v, v});
            } else if (3u * v + 2 < png.palette.size()) {
                // A sample past the palette adds nothing: with 10 entries (30 bytes) 9 is looked
                // up and 10 is not. png_rgb then comes out short, and the comparison below fails
                // on its size.
                png_rgb.insert(png_rgb.end(), png.palette.begin() + 3 * v, png.palette.begin() + 3 * v + 3);
            }
        }
        EXPECT_EQ(count_differences(as_rgb(l, p8), png_rgb), 0u);
        ++compared;
    }
    // Keeps the test from passing when no row got as far as the pixel comparison.
    EXPECT_GT(compared, 0) << "no corpus file was compared with a PNG";
}

} // namespace

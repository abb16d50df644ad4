// The PCX reader over fixtures built in code: statuses and the order in which
// they are decided, the run-length decoder, the palette, and files that are
// not plain files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/pcx.h"
#include "pcx_fixture.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the first part by value, so the append works on a copy and the caller's vectors stay as
// they were; that lets shared blocks such as the palette block be used again and again.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Gives the header alone; a test appends its own pixel data and, where it wants one, a palette
// block.
Bytes header(int width, int height) { return test::pcx_header(test::pcx_fields(width, height)); }

// Tests compare a palette with a fresh one from here to prove that the reader changed none of its
// 768 bytes.
Palette filled_palette(std::uint8_t v) {
    Palette p;
    p.fill(v);
    return p;
}

// Built on the first call and then shared by reference, so callers must join it to a file with
// cat, which copies it.
const Bytes& palette_block() {
    static const Bytes block = test::pcx_palette_block(test::pcx_test_palette());
    return block;
}

// A picture whose bytes are all 7, coded as full runs.
Bytes flat_pcx(int width, int height, std::uint8_t planes = 1, bool with_palette = true) {
    // The planes value goes into the header only. The pixel data stays that of one plane, so a
    // three-plane case differs from a good file in the header alone and its status can only come
    // from that field.
    test::PcxFields s = test::pcx_fields(width, height);
    s.planes = planes;
    Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 7);
    Bytes file =
        cat(test::pcx_header(s), test::pcx_encode_rows(pixels, width, height, test::pcx_even_line(width)));
    return with_palette ? cat(file, palette_block()) : file;
}

// The offset must lie inside the file, since nothing is grown here. Header fields are hit by their
// fixed offset, the palette marker by size - 769: one marker byte and 768 palette bytes.
Bytes with_byte(Bytes v, std::size_t at, std::uint8_t value) {
    v[at] = value;
    return v;
}

// The mode is held as a plain int and cast at the call, so that a case can also pass a value such
// as -7 which is neither of the named modes.
struct StatusCase {
    const char* name;
    Bytes file;
    int palette_mode;
    LoadStatus status;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of StatusCase.
// Without it a failure would print the struct's raw bytes instead of the case's name.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusTest : public ::testing::TestWithParam<StatusCase> {};

// Each status through memory and through a real file; on a failure neither
// the image nor the palette is touched.
TEST_P(StatusTest, GivesStatusAndLeavesStateOnFailure) {
    const StatusCase& c = GetParam();
    test::TempDir dir;
    const auto path = dir / "in.pcx";
    test::write_file(path, c.file);
    for (int via_file = 0; via_file < 2; ++via_file) {
        SCOPED_TRACE(via_file ? "file" : "memory");
        // Image and palette are made anew for each pass, so nothing the memory pass loaded can
        // hide a fault in the file pass.
        Image image;
        // 0x55 is 85, more than the 63 a palette byte can reach after its shift by two, so even
        // one entry written by the reader would show.
        Palette palette = filled_palette(0x55);
        const LoadStatus got =
            via_file ? load_pcx(image, path.c_str(), static_cast<PaletteMode>(c.palette_mode), palette)
                     : load_pcx_memory(image, c.file.data(), c.file.size(),
                                       static_cast<PaletteMode>(c.palette_mode), palette);
        EXPECT_EQ(got, c.status);
        if (got != LoadStatus::ok) {
            EXPECT_EQ(image.pixels, nullptr);
            EXPECT_EQ(image.width, 0);
            EXPECT_EQ(image.height, 0);
            EXPECT_EQ(image.size, 0);
            EXPECT_EQ(palette, filled_palette(0x55));
        } else {
            // An empty picture must have a block as well: the case of only 12 bytes has xmin 1 and
            // xmax 0, so its width is 0 - 1 + 1 = 0 and its size 0, yet pixels may not be null.
            ASSERT_NE(image.pixels, nullptr);
            EXPECT_EQ(image.size, image.width * image.height);
        }
    }
}

// The cases pin the order of the checks: signature and planes first, then size, then the palette
// marker. A file with two faults must report the earlier one, so 256x256 without a marker is
// too_large. The size limit is 65535 pixels: 255 x 257 just fits, 256 x 256 = 65536 does not.
// GoogleTest needs the case names to be unique and free of spaces and dashes.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusTest,
    ::testing::Values(
        StatusCase{"plain_3x2", flat_pcx(3, 2), 1, LoadStatus::ok},
        StatusCase{"full_screen_320x200", flat_pcx(320, 200), 1, LoadStatus::ok},
        StatusCase{"largest_65535x1", flat_pcx(65535, 1), 1, LoadStatus::ok},
        StatusCase{"largest_255x257", flat_pcx(255, 257), 1, LoadStatus::ok},
        StatusCase{"one_over_256x256", flat_pcx(256, 256), 1, LoadStatus::too_large},
        StatusCase{"manufacturer", with_byte(flat_pcx(3, 2), 0, 0x0B), 1, LoadStatus::not_pcx},
        StatusCase{"version_3", with_byte(flat_pcx(3, 2), 1, 3), 1, LoadStatus::not_pcx},
        StatusCase{"encoding_0", with_byte(flat_pcx(3, 2), 2, 0), 1, LoadStatus::not_pcx},
        StatusCase{"bits_4", with_byte(flat_pcx(3, 2), 3, 4), 1, LoadStatus::not_pcx},
        StatusCase{"empty_file", Bytes{}, 0, LoadStatus::not_pcx},
        StatusCase{"ends_before_offset_12", Bytes{0x0A, 5, 1, 8, 0, 0, 0, 0, 0, 0, 0}, 0,
                   LoadStatus::not_pcx},
        StatusCase{"only_12_bytes_empty_picture", Bytes{0x0A, 5, 1, 8, 1, 0, 0, 0, 0, 0, 0, 0}, 0,
                   LoadStatus::ok},
        StatusCase{"bad_signature_before_too_large", with_byte(flat_pcx(256, 256), 1, 4), 1,
                   LoadStatus::not_pcx},
        StatusCase{"three_planes", flat_pcx(3, 2, 3), 1, LoadStatus::not_pcx},
        StatusCase{"three_planes_before_too_large", flat_pcx(256, 256, 3), 1, LoadStatus::not_pcx},
        StatusCase{"three_planes_without_palette_check", flat_pcx(3, 2, 3), 0, LoadStatus::not_pcx},
        StatusCase{"one_plane_byte_zero", flat_pcx(3, 2, 0), 1, LoadStatus::ok},
        StatusCase{"no_marker", flat_pcx(3, 2, 1, false), 1, LoadStatus::not_pcx},
        StatusCase{"marker_wrong_value", with_byte(flat_pcx(3, 2), flat_pcx(3, 2).size() - 769, 11), 1,
                   LoadStatus::not_pcx},
        StatusCase{"shorter_than_769_with_palette_mode", cat(header(1, 1), Bytes{1}), 1, LoadStatus::not_pcx},
        StatusCase{"no_palette_with_mode_0", cat(header(1, 1), Bytes{1}), 0, LoadStatus::ok},
        StatusCase{"too_large_and_no_marker", flat_pcx(256, 256, 1, false), 1, LoadStatus::too_large},
        StatusCase{"any_nonzero_mode_reads_palette", flat_pcx(3, 2, 1, false), -7, LoadStatus::not_pcx}),
    [](const auto& info) { return std::string(info.param.name); });

struct DecodeCase {
    const char* name;
    test::PcxFields fields;
    Bytes data; // pixel data after the header, no palette
    // Rows of the picture's width one after another, without the pad bytes that the coded lines
    // may carry.
    Bytes expected;
};

test::PcxFields fields_bpl(int width, int height, int bytes_per_line) {
    test::PcxFields s = test::pcx_fields(width, height);
    s.bytes_per_line = static_cast<std::uint16_t>(bytes_per_line);
    return s;
}

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, Pixels) {
    const DecodeCase& c = GetParam();
    const Bytes file = cat(test::pcx_header(c.fields), c.data);
    Image image;
    // Values other than a new image's own, so that a reader which reset the anchor would be
    // noticed.
    image.anchor_x = -3;
    image.anchor_y = 9;
    Palette palette = filled_palette(1);
    // These files end after their pixel data, so the palette must be kept: reading it would look
    // for a marker and refuse the file. The assertion also stops the test before pixels is used
    // after a failed load.
    ASSERT_EQ(load_pcx_memory(image, file.data(), file.size(), PaletteMode::keep, palette), LoadStatus::ok);
    EXPECT_EQ(image.width, test::pcx_width(c.fields));
    EXPECT_EQ(image.height, test::pcx_height(c.fields));
    // Has to hold before the next line, which copies image.size bytes from the block and compares
    // them as a whole.
    ASSERT_EQ(image.size, c.expected.size());
    EXPECT_EQ(Bytes(image.pixels, image.pixels + image.size), c.expected);
    EXPECT_EQ(image.anchor_x, -3); // the reader never moves the anchor
    EXPECT_EQ(image.anchor_y, 9);
    EXPECT_EQ(palette, filled_palette(1)); // palette_mode 0
}

// Serves both as expected pixels and as raw file bytes; it does no run-length coding itself.
Bytes run(int n, std::uint8_t v) { return Bytes(static_cast<std::size_t>(n), v); }

// A byte above 0xC0 is a run whose low six bits are the count; 0xC0 itself is a pixel. A run ends
// with its line and the rest is lost: with width 3, 0xC5 7 gives three sevens, not five, and the
// next line starts at the byte after. With a line of 4, 0xC6 8 fills three pixels and the pad. A
// value of 0xC0 or more in a run's second byte is taken as it is.
INSTANTIATE_TEST_SUITE_P(
    Decoding, DecodeTest,
    ::testing::Values(
        DecodeCase{"one_by_one", test::pcx_fields(1, 1), {0x2A}, {0x2A}},
        DecodeCase{"offset_origin",
                   [] {
                       test::PcxFields s;
                       // Both ends count: 12 - 10 + 1 = 3 pixels across and 500 - 500 + 1 = 1
                       // line, so the origin affects the size only by the difference.
                       s.xmin = 10, s.xmax = 12, s.ymin = 500, s.ymax = 500;
                       s.bytes_per_line = 3;
                       return s;
                   }(),
                   {1, 2, 3},
                   {1, 2, 3}},
        DecodeCase{"c0_is_a_pixel", fields_bpl(3, 1, 3), {0xC0, 0xC0, 5}, {0xC0, 0xC0, 5}},
        DecodeCase{"c1_is_a_run_of_one", fields_bpl(2, 1, 2), {0xC1, 0xFE, 4}, {0xFE, 4}},
        DecodeCase{"ff_is_a_run_of_63", fields_bpl(64, 1, 64), {0xFF, 9, 3}, cat(run(63, 9), {3})},
        DecodeCase{"run_stops_at_line_end", fields_bpl(3, 2, 3), {0xC5, 7, 1, 2, 3}, {7, 7, 7, 1, 2, 3}},
        DecodeCase{"run_of_63_in_short_line", fields_bpl(2, 2, 2), {0xFF, 4, 0xFF, 5}, {4, 4, 5, 5}},
        DecodeCase{
            "pad_byte_dropped", fields_bpl(3, 2, 4), {1, 2, 3, 0x99, 4, 5, 6, 0x99}, {1, 2, 3, 4, 5, 6}},
        DecodeCase{"run_over_pad_stops_at_padded_end",
                   fields_bpl(3, 2, 4),
                   {0xC6, 8, 1, 2, 3, 0},
                   {8, 8, 8, 1, 2, 3}},
        DecodeCase{"run_inside_pad", fields_bpl(1, 2, 4), {1, 0xC3, 0xEE, 2, 0xC3, 0xEE}, {1, 2}},
        DecodeCase{"bytes_per_line_below_width_means_width",
                   fields_bpl(3, 2, 1),
                   {1, 2, 3, 4, 5, 6},
                   {1, 2, 3, 4, 5, 6}},
        DecodeCase{"early_end_leaves_zeros", fields_bpl(3, 2, 3), {0xC2, 9}, {9, 9, 0, 0, 0, 0}},
        DecodeCase{"end_between_run_and_value", fields_bpl(2, 2, 2), {1, 2, 0xC2}, {1, 2, 0, 0}},
        DecodeCase{"no_data_at_all", fields_bpl(2, 2, 2), {}, {0, 0, 0, 0}},
        DecodeCase{"extra_bytes_after_last_line_ignored", fields_bpl(2, 1, 2), {1, 2, 3, 4}, {1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// A zero width or height passes the size test and gives an empty picture
// with a one-byte block; the data, however long its lines claim to be, is
// not read.
TEST(PcxReader, EmptyPictures) {
    struct {
        std::uint16_t xmin, xmax, ymin, ymax;
    } const cases[] = {{5, 4, 0, 9}, {0, 9, 7, 6}, {0, 0xFFFF, 0, 0xFFFF}};
    // The first case has width 4 - 5 + 1 = 0, the second height 6 - 7 + 1 = 0. In the third both
    // are 65536, which is 0 in sixteen bits.
    for (const auto& c : cases) {
        test::PcxFields s;
        s.xmin = c.xmin, s.xmax = c.xmax, s.ymin = c.ymin, s.ymax = c.ymax;
        s.bytes_per_line = 40;
        // The 400 bytes form 200 runs of one pixel of value 0xC1, five full lines of 40, so a
        // decoder that did start would have data to write. The palette block lets the marker check
        // pass.
        const Bytes file = cat(cat(test::pcx_header(s), run(400, 0xC1)), palette_block());
        Image image;
        Palette palette{};
        ASSERT_EQ(load_pcx_memory(image, file.data(), file.size(), PaletteMode::read, palette),
                  LoadStatus::ok);
        EXPECT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.size, 0);
        // Only the product is tested, because which side is 0 differs from case to case.
        EXPECT_EQ(image.width * image.height, 0);
    }
}

// The stored palette is the file's bytes shifted right by two, in file order.
TEST(PcxReader, PaletteIsShiftedToSixBits) {
    auto p8 = test::pcx_test_palette();
    // The values sit at the edges of the shift: 252 to 255 all become 63, 4 becomes 1 and 3
    // becomes 0. Byte 767 is the last one, so a table read one byte off or cut short shows up.
    p8[0] = 255, p8[1] = 252, p8[2] = 4, p8[3] = 3, p8[767] = 251;
    const Bytes file = cat(cat(header(1, 1), {0}), test::pcx_palette_block(p8));
    Image image;
    Palette palette{};
    ASSERT_EQ(load_pcx_memory(image, file.data(), file.size(), PaletteMode::read, palette), LoadStatus::ok);
    EXPECT_EQ(palette[0], 63);
    EXPECT_EQ(palette[1], 63);
    EXPECT_EQ(palette[2], 1);
    EXPECT_EQ(palette[3], 0);
    EXPECT_EQ(palette[767], 62);
    for (std::size_t i = 0; i < 768; ++i) ASSERT_EQ(palette[i], p8[i] >> 2) << "byte " << i;
}

// The marker is found from the file's real end: a file cut inside the pixel
// data passes when byte size - 769 happens to be 12, and the lines it does
// not reach are 0.
TEST(PcxReader, CutFileWithMarkerAt769FromEnd) {
    Bytes data = run(10, 3);
    data.push_back(12);
    // The new bytes follow the 12, which puts it exactly 769 bytes from the end, where the reader
    // looks for the marker. Pixel data and palette are here the same bytes.
    data.resize(data.size() + 768, 0x40);
    const Bytes file = cat(header(900, 1), data);
    Image image;
    Palette palette{};
    ASSERT_EQ(load_pcx_memory(image, file.data(), file.size(), PaletteMode::read, palette), LoadStatus::ok);
    // 0x40 shifted right by two is 0x10.
    EXPECT_EQ(palette, filled_palette(0x10));
    ASSERT_EQ(image.size, 900);
    EXPECT_EQ(image.pixels[9], 3);
    EXPECT_EQ(image.pixels[10], 12);
    // The tail is decoded as pixels too: ten threes at 0 to 9, the marker at 10, then 768 bytes of
    // 0x40 at 11 to 778. All are below 0xC0, so each is one pixel, and from 779 on the block keeps
    // its zeros.
    EXPECT_EQ(image.pixels[10 + 768], 0x40);
    EXPECT_EQ(image.pixels[10 + 769], 0);
    EXPECT_EQ(image.pixels[899], 0);
}

// A whole picture with every index and many run lengths, through the file
// path as the program uses it.
TEST(PcxReader, LargestPictureRoundTrip) {
    const int width = 255, height = 257;
    Bytes pixels(static_cast<std::size_t>(width * height));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::size_t y = i / width, x = i % width;
        // In the left 100 columns a value repeats 1 + y % 70 times, so row 2 starts 2, 2, 2, 15,
        // 15, 15. Row 69 starts with 70 equal pixels, more than the 63 one run can hold. To the
        // right the value moves by y at each step, modulo 256.
        pixels[i] = static_cast<std::uint8_t>(x < 100 ? (x / (1 + y % 70)) * 13 + y : x * y);
    }
    test::TempDir dir;
    test::write_file(dir / "big.pcx", test::make_pcx(width, height, pixels, test::pcx_test_palette()));
    Image image;
    Palette palette{};
    ASSERT_EQ(load_pcx(image, (dir / "big.pcx").c_str(), PaletteMode::read, palette), LoadStatus::ok);
    ASSERT_EQ(image.size, 65535);
    EXPECT_EQ(Bytes(image.pixels, image.pixels + image.size), pixels);
    // Byte 601 is the second colour byte of entry 200: 55 >> 2 = 13.
    EXPECT_EQ(palette[3 * 200 + 1], (255 - 200) >> 2);
}

// Only plain files are read: a folder, a FIFO with no writer and a device
// all give "cannot open" at once, and a missing file is not created.
TEST(PcxReader, PathsThatAreNotPlainFiles) {
    test::TempDir dir;
    const auto fifo = dir / "fifo.pcx";
    // The owner may read the FIFO, so a refusal comes from its type and not its permissions. An
    // ordinary open for reading would wait here until a writer came.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto missing = dir / "missing.pcx";
    // /dev/null can be opened and reads as empty, but an empty plain file gives not_pcx;
    // cannot_open therefore shows that the type is checked before the contents.
    const std::string paths[] = {dir.path().string(), fifo.string(), "/dev/null", missing.string(), ""};
    for (const auto& p : paths) {
        SCOPED_TRACE(p);
        Image image;
        Palette palette = filled_palette(9);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(load_pcx(image, p.c_str(), PaletteMode::read, palette), LoadStatus::cannot_open);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(palette, filled_palette(9));
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    Image image;
    Palette palette{};
    // A null path is an accepted argument and gives the same status as a path that cannot be
    // opened.
    EXPECT_EQ(load_pcx(image, nullptr, PaletteMode::read, palette), LoadStatus::cannot_open);
}

// Has malloc's signature, so it can stand in the reader's allocator hook.
void* no_block(std::size_t) { return nullptr; }

// Swaps the global allocator for as long as it lives; the destructor runs even when an assertion
// leaves the test early, so later tests can load again. It puts back std::malloc and not the
// earlier value, so two of these must not be nested.
struct NoMemory {
    NoMemory() { pcx_block_allocator = no_block; }
    ~NoMemory() { pcx_block_allocator = std::malloc; }
};

// Without memory for the block the palette is already filled and the image
// is left empty; statuses decided earlier win over the missing memory.
TEST(PcxReader, NoMemoryForTheBlock) {
    const Bytes good = flat_pcx(20, 10);
    struct {
        Bytes file;
        int palette_mode;
        LoadStatus status;
    } const cases[] = {
        {good, 1, LoadStatus::no_memory},
        {good, 0, LoadStatus::no_memory},
        {flat_pcx(20, 10, 1, false), 1, LoadStatus::not_pcx},
        {flat_pcx(256, 256), 1, LoadStatus::too_large},
    };
    // Affects only what the reader allocates through the hook; the vectors of the test go on using
    // their own allocator.
    NoMemory no_memory;
    for (const auto& c : cases) {
        Image image;
        Palette palette = filled_palette(0x77);
        EXPECT_EQ(load_pcx_memory(image, c.file.data(), c.file.size(),
                                  static_cast<PaletteMode>(c.palette_mode), palette),
                  c.status);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.size, 0);
        // Width and height stay 0 along with the null block, so a caller never sees a size without
        // pixels behind it.
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        Palette expected = filled_palette(0x77);
        // The one case where the palette changes though the load fails: the palette is stored
        // before the block is requested. With mode 0, or a status decided earlier, all 768 bytes
        // must still be 0x77.
        if (c.status == LoadStatus::no_memory && c.palette_mode != 0) {
            for (std::size_t i = 0; i < 768; ++i) expected[i] = test::pcx_test_palette()[i] >> 2;
        }
        EXPECT_EQ(palette, expected);
    }
}

} // namespace

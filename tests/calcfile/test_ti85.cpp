// The bytes of the .85S file, and libtifiles reading it back.
#include <gtest/gtest.h>

#include <glib.h>
// Writes .85S files through write_85s into temporary directories and checks their bytes in two
// ways: against offsets and sums worked out by hand, and through libtifiles as an independent
// reader. Most tests go through written(), then pick words and bit planes out of the returned
// bytes. Offsets after the name shift with its stored length n: the planes begin at 67 + n, and
// the checksum is the last two bytes. The peer fixture also collects the library's log, because a
// bad checksum does not make its read fail.
#define restrict __restrict // the libtifiles headers are C99
#include <tifiles.h>
#undef restrict

#include <cstring>
#include <numeric>
#include <vector>

#include "grey_window_fixture.h"
#include "outputs/writers.h"
#include "test_support.h"
#include "ui/frame_drawing.h"

namespace {

// Low byte first, as the file stores its 16-bit fields. The checked at() makes a file that is too
// short throw instead of reading past its end.
unsigned word_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return bytes.at(offset) | (bytes.at(offset + 1) << 8);
}

// The file name is fixed, so a second call with the same directory replaces the first file; tests
// that compare two outputs pass two directories. The peer tests rely on this name to find the file
// again. The checks here are EXPECT because googletest's ASSERT macros only work in functions
// returning void.
std::vector<std::uint8_t> written(const test::TempDir& dir, const std::string& name,
                                  const GreyWindow& window) {
    const auto path = dir / "out.85S";
    const WriteResult r = write_85s(path.string(), name, window);
    EXPECT_EQ(r.status, WriteStatus::ok) << r.reason;
    EXPECT_EQ(r.reason, "");
    return test::read_file(path);
}

// Copies the 1024 bytes (64 rows of 16) of one plane. n is the length of the stored name, after
// any cut to 8 characters. The iterators are not bounds-checked, so the file must be complete.
std::vector<std::uint8_t> plane(const std::vector<std::uint8_t>& file, unsigned weight, std::size_t n) {
    const auto first = file.begin() + static_cast<std::ptrdiff_t>(test::plane_offset(weight, n));
    return {first, first + 1024};
}

struct NameCase {
    std::string given;
    std::string stored;
};

class Ti85Names : public testing::TestWithParam<NameCase> {};

// Walks the file from front to back. The lengths nest: 3074 is 2 prefix bytes plus three planes of
// 1024, 3076 adds the string's own length word, and 3084 + n adds the entry header (n + 4), its
// length word and the second copy of the data length.
TEST_P(Ti85Names, HeaderEntryAndLengthsFollowTheName) {
    test::TempDir dir;
    const auto& c = GetParam();
    const auto f = written(dir, c.given, test::GreyPixels().window());
    const std::size_t n = c.stored.size();

    ASSERT_EQ(f.size(), test::file_size_85s(n));
    const std::uint8_t head[11] = {0x2A, 0x2A, 0x54, 0x49, 0x38, 0x35, 0x2A, 0x2A, 0x1A, 0x0C, 0x00};
    EXPECT_EQ(std::memcmp(f.data(), head, 11), 0);
    EXPECT_EQ(std::string(f.begin() + 11, f.begin() + 53), "Machine code stored as a string.       ZS4");
    EXPECT_EQ(word_at(f, 53), 3084 + n);
    EXPECT_EQ(word_at(f, 55), n + 4);
    EXPECT_EQ(word_at(f, 57), 3076u);
    EXPECT_EQ(f[59], 0x0C);
    EXPECT_EQ(f[60], static_cast<std::uint8_t>(n));
    EXPECT_EQ(std::string(f.begin() + 61, f.begin() + 61 + static_cast<std::ptrdiff_t>(n)), c.stored);
    EXPECT_EQ(word_at(f, 61 + n), 3076u);
    EXPECT_EQ(word_at(f, 63 + n), 3074u);
    EXPECT_EQ(f[65 + n], 0x00);
    EXPECT_EQ(f[66 + n], 0x7F);
    // The sum starts at 55, after the section length, and stops before the two checksum bytes
    // themselves. Only its low 16 bits are kept.
    const unsigned sum = std::accumulate(f.begin() + 55, f.end() - 2, 0u) & 0xFFFF;
    EXPECT_EQ(word_at(f, f.size() - 2), sum);
}

INSTANTIATE_TEST_SUITE_P(, Ti85Names,
                         testing::Values(NameCase{"", ""}, NameCase{"P", "P"},
                                         NameCase{"ABCDEFGH", "ABCDEFGH"},
                                         NameCase{"picture", "picture"}, // lower case stays
                                         NameCase{"a b\xFF", "a b\xFF"}, // no test of the characters
                                         NameCase{"longername", "longerna"}));

// Expected bytes for a window of a single level. A plane's bit is set where the level's bit of
// that weight is clear, so level 3 (binary 011) fills plane 4 with 0xFF and leaves planes 2 and 1
// at zero.
struct UniformCase {
    std::uint8_t level;
    std::uint8_t plane4, plane2, plane1;
    unsigned checksum;
};

class Ti85Uniform : public testing::TestWithParam<UniformCase> {};

TEST_P(Ti85Uniform, PlanesAndChecksumOfAUniformWindow) {
    test::TempDir dir;
    const auto& c = GetParam();
    const auto f = written(dir, "abc", test::GreyPixels(c.level).window());
    ASSERT_EQ(f.size(), 3144u);
    EXPECT_EQ(word_at(f, 53), 3087u);
    EXPECT_EQ(plane(f, 4, 3), std::vector<std::uint8_t>(1024, c.plane4));
    EXPECT_EQ(plane(f, 2, 3), std::vector<std::uint8_t>(1024, c.plane2));
    EXPECT_EQ(plane(f, 1, 3), std::vector<std::uint8_t>(1024, c.plane1));
    EXPECT_EQ(word_at(f, 3142), c.checksum);
}

// The sums belong to the name "abc". With all planes zero, the entry's header, name, lengths and
// prefix add up to 489. Black adds 3072 * 255 = 783360, giving 783849, which is 62953 modulo
// 65536. Level 3 adds 1024 * 255 = 261120, giving 261609, which leaves 65001.
INSTANTIATE_TEST_SUITE_P(
    , Ti85Uniform,
    testing::Values(UniformCase{7, 0x00, 0x00, 0x00, 489},    // white: E9 01
                    UniformCase{0, 0xFF, 0xFF, 0xFF, 62953},  // black: wraps, E9 F5
                    UniformCase{3, 0xFF, 0x00, 0x00, 65001},  // E9 FD
                    UniformCase{0xFF, 0x00, 0x00, 0x00, 489}, // only the low 3 bits count
                    UniformCase{0x0B, 0xFF, 0x00, 0x00, 65001}, UniformCase{0xF8, 0xFF, 0xFF, 0xFF, 62953}));

// Column 0 is the top bit of a row's first byte, hence 0x80 at every 16th byte. Level 0 has all
// three bits clear, so the same pattern must appear in each plane.
TEST(Ti85Pixels, BlackLeftColumnStartsEveryRowOfEveryPlane) {
    test::TempDir dir;
    test::GreyPixels pixels;
    for (int r = 0; r < grey_window_height; ++r) pixels.at(r, 0) = 0;
    const auto f = written(dir, "", pixels.window());
    std::vector<std::uint8_t> expected(1024, 0);
    for (std::size_t r = 0; r < 64; ++r) expected[r * 16] = 0x80;
    for (unsigned w : {4u, 2u, 1u}) EXPECT_EQ(plane(f, w, 0), expected) << "weight " << w;
}

// One non-white pixel in a white window sets exactly one bit of the file.
TEST(Ti85Pixels, SinglePixelSetsOneBitInItsPlanes) {
    struct Case {
        int row, column;
        std::uint8_t level;
        std::size_t file_offset; // for the name "abc"
        std::uint8_t value;
    };
    // The offset is the plane's start, plus 3 for the name, plus row * 16 + column / 8; the bit is
    // 0x80 >> (column % 8). For row 40, column 64, that is 648 bytes into the plane and bit 0x80.
    // Each level used here has exactly one of its low three bits clear, so only one plane changes.
    const Case cases[] = {
        {0, 0, 5, 1091 + 3, 0x80},                    // weight 2 clear: first byte of that plane
        {0, 9, 3, 67 + 3 + 1, 0x40},                  // second group of eight, second bit
        {1, 7, 6, 2115 + 3 + 16, 0x01},               // row 1 starts 16 bytes on; column 7 is bit 0
        {63, 127, 3, 67 + 3 + 1023, 0x01},            // the last byte of the first plane
        {40, 64, 0x0D, 1091 + 3 + 40 * 16 + 8, 0x80}, // 0x0D counts as 5
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        test::GreyPixels pixels;
        pixels.at(c.row, c.column) = c.level;
        const auto f = written(dir, "abc", pixels.window());
        // Covers all 3072 plane bytes and stops short of the checksum, so a stray bit in another
        // plane or row fails too.
        for (std::size_t i = 67 + 3; i < 3139 + 3; ++i)
            ASSERT_EQ(f[i], i == c.file_offset ? c.value : 0)
                << "pixel (" << c.row << "," << c.column << ") offset " << i;
    }
}

TEST(Ti85Window, ReadsTheCaptureWindowOfTheScreenBufferInPlace) {
    // Every window pixel distinct in its row and row group; black all around.
    std::vector<std::uint8_t> screen(64000, 0);
    test::GreyPixels plain;
    for (int r = 0; r < grey_window_height; ++r)
        for (int c = 0; c < grey_window_width; ++c) {
            // The c / 8 term keeps neighbouring groups of eight apart: c * 3 alone repeats every 8
            // columns modulo 8, and a shift by one whole byte would go unseen.
            const auto g = static_cast<std::uint8_t>((r * 5 + c * 3 + c / 8) & 7);
            plain.at(r, c) = g;
            // The window's top left corner is row 69, column 97 of a screen 320 pixels wide, so
            // successive window rows lie 320 bytes apart here but 128 in the plain array.
            screen[static_cast<std::size_t>((69 + r) * 320 + 97 + c)] = g;
        }
    test::TempDir a, b;
    const auto from_screen = written(a, "SCREEN", screen_grey_window(screen.data()));
    const auto from_array = written(b, "SCREEN", plain.window());
    EXPECT_EQ(from_screen, from_array);
    // Two blank outputs would also be equal; this makes sure that the compared picture has
    // content.
    EXPECT_NE(plane(from_screen, 1, 6), std::vector<std::uint8_t>(1024, 0));
}

// The old file is 10000 bytes of 0x55, so a write that did not truncate would leave a tail, and
// any byte left unwritten would differ from the file made in a fresh directory.
TEST(Ti85Replace, LongerExistingFileEndsUpExactlyTheNewLength) {
    test::TempDir dir;
    const auto path = dir / "out.85S";
    test::write_file(path, std::vector<std::uint8_t>(10000, 0x55));
    ASSERT_EQ(write_85s(path.string(), "abc", test::GreyPixels().window()).status, WriteStatus::ok);
    const auto f = test::read_file(path);
    EXPECT_EQ(f.size(), 3144u);
    test::TempDir fresh;
    EXPECT_EQ(f, written(fresh, "abc", test::GreyPixels().window()));
}

// libtifiles reports a bad checksum only as a warning on its log domain.
struct PeerLog {
    std::vector<std::string> warnings;
};

// A C callback for GLib: data is the PeerLog given at registration. Messages below warning level
// are dropped, so the tests can count warnings exactly.
void record_log(const gchar*, GLogLevelFlags level, const gchar* message, gpointer data) {
    if (level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL))
        static_cast<PeerLog*>(data)->warnings.emplace_back(message ? message : "");
}

class Ti85PeerReader : public testing::Test {
  protected:
    void SetUp() override {
        // Installed before the library starts and removed after it exits, so messages from both
        // steps are caught as well. The handlers hold a pointer to log_, so they must be gone
        // before the fixture is destroyed. TearDown removes them by position, which ties it to the
        // order here.
        handlers_ = {g_log_set_handler("tifiles", G_LOG_LEVEL_MASK, record_log, &log_),
                     g_log_set_handler("ticonv", G_LOG_LEVEL_MASK, record_log, &log_)};
        tifiles_library_init();
    }
    void TearDown() override {
        tifiles_library_exit();
        g_log_remove_handler("tifiles", handlers_[0]);
        g_log_remove_handler("ticonv", handlers_[1]);
    }

    struct Read {
        int error = -1;
        CalcModel model = CALC_NONE;
        unsigned entries = 0;
        std::string name;
        int type = -1;
        unsigned size = 0;
        unsigned computed_checksum = 0, stored_checksum = 0;
        std::vector<std::uint8_t> data;
    };

    // Copies what the tests need out of the library's content, because the entry and its data are
    // freed before returning. After a failed read only error is set and the other fields keep
    // their defaults.
    Read read(const std::filesystem::path& path) {
        Read out;
        FileContent* content = tifiles_content_create_regular(CALC_TI85);
        out.error = tifiles_file_read_regular(path.c_str(), content);
        if (out.error == 0) {
            out.model = content->model;
            out.entries = content->num_entries;
            out.computed_checksum = content->checksum;
            out.stored_checksum = content->stored_checksum;
            if (content->num_entries >= 1 && content->entries[0]) {
                const VarEntry* v = content->entries[0];
                out.name = v->name;
                out.type = v->type;
                out.size = v->size;
                out.data.assign(v->data, v->data + v->size);
            }
        }
        tifiles_content_delete_regular(content);
        return out;
    }

    PeerLog log_;
    std::vector<guint> handlers_;
};

// Names of 3, 0 and 8 characters cover the shortest and longest entries. The pixel of level 5 on a
// level 3 ground gives the three planes different contents.
TEST_F(Ti85PeerReader, ReadsOneStringVariableWithAGoodChecksum) {
    for (const std::string name : {"abc", "", "GREYPICT"}) {
        test::TempDir dir;
        test::GreyPixels pixels(3);
        pixels.at(0, 0) = 5;
        const auto f = written(dir, name, pixels.window());
        const Read r = read(dir / "out.85S");
        ASSERT_EQ(r.error, 0) << name;
        EXPECT_EQ(r.model, CALC_TI85);
        EXPECT_EQ(r.entries, 1u);
        EXPECT_EQ(r.name, name);
        EXPECT_EQ(r.type, TI85_STRNG);
        EXPECT_STREQ(tifiles_vartype2string(CALC_TI85, static_cast<std::uint8_t>(r.type)), "STR");
        ASSERT_EQ(r.size, 3076u);
        // The variable's data as the peer sees it: string length, prefix, planes.
        const auto first = f.begin() + 63 + static_cast<std::ptrdiff_t>(name.size());
        EXPECT_EQ(r.data, std::vector<std::uint8_t>(first, first + 3076));
        EXPECT_EQ(r.computed_checksum, r.stored_checksum);
        // log_ gathers over all three names, so a warning from one pass also fails the later ones.
        // The streamed front() is evaluated only on failure, when there is a warning to show.
        EXPECT_TRUE(log_.warnings.empty()) << log_.warnings.front();
    }
}

// Offset 2000 lies in the weight 2 plane, which is zero for a white window, so the flip raises the
// byte sum from 489 to 490 while the stored value stays 489. The read itself still returns 0; the
// damage shows only in the differing sums and one logged warning.
TEST_F(Ti85PeerReader, NoticesACorruptedDataByte) {
    test::TempDir dir;
    auto f = written(dir, "abc", test::GreyPixels().window());
    f[2000] ^= 0x01;
    test::write_file(dir / "bad.85S", f);
    const Read r = read(dir / "bad.85S");
    ASSERT_EQ(r.error, 0);
    EXPECT_NE(r.computed_checksum, r.stored_checksum);
    EXPECT_EQ(r.stored_checksum, 489u);
    ASSERT_EQ(log_.warnings.size(), 1u);
    EXPECT_NE(log_.warnings[0].find("Checksum mismatch"), std::string::npos) << log_.warnings[0];
}

} // namespace

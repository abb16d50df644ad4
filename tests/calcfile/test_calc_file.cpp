// The .85i, .86S and .86i files beside the .85S: their bytes read back by
// libtifiles and by our own reader, whole runs that write and show them,
// the reader's refusals, and eight levels made black and white for a PIC.
#include <gtest/gtest.h>

#include <glib.h>
#define restrict __restrict // the libtifiles headers are C99
#include <tifiles.h>
#undef restrict

#include <numeric>
#include <ostream>

#include "calcfile/calc_file.h"
#include "grey_window_fixture.h"
#include "image/greys/black_white.h"
#include "test_support.h"

namespace {

// Every level in bands, with a dark last row so that a PIC's dropped 64th
// row shows.
test::GreyPixels banded() {
    test::GreyPixels p;
    for (int r = 0; r < grey_window_height; ++r)
        for (int c = 0; c < grey_window_width; ++c)
            p.at(r, c) = static_cast<std::uint8_t>(r == 63 ? 0 : (c / 16 + r) % 8);
    return p;
}

struct KindCase {
    CalcKind kind;
    CalcModel peer_model;
    std::uint8_t type;
    std::size_t data_size; // the variable's data, as libtifiles gives it
};

// Readable test names: the kind's extension.
void PrintTo(const KindCase& c, std::ostream* out) { *out << extension_of(c.kind); }

class CalcFileKinds : public testing::TestWithParam<KindCase> {
  protected:
    void SetUp() override { tifiles_library_init(); }
    void TearDown() override { tifiles_library_exit(); }
};

TEST_P(CalcFileKinds, LibtifilesAndOurReaderReadWhatWeWrite) {
    const KindCase& c = GetParam();
    test::TempDir dir;
    const test::GreyPixels pixels = banded();
    for (const std::string name : {"A", "PICTURE8"}) {
        const auto bytes = encode_calc_file(c.kind, name, pixels.window());
        ASSERT_EQ(bytes.size(), encoded_calc_size(c.kind, name));
        const auto path = dir / (std::string("out") + extension_of(c.kind));
        test::write_file(path, bytes);

        FileContent* content = tifiles_content_create_regular(c.peer_model);
        ASSERT_EQ(tifiles_file_read_regular(path.c_str(), content), 0) << name;
        EXPECT_EQ(content->model, c.peer_model);
        EXPECT_EQ(content->checksum, content->stored_checksum);
        ASSERT_EQ(content->num_entries, 1u);
        const VarEntry* v = content->entries[0];
        EXPECT_STREQ(v->name, name.c_str());
        EXPECT_EQ(v->type, c.type);
        ASSERT_EQ(v->size, c.data_size);
        const std::vector<std::uint8_t> peer_data(v->data, v->data + v->size);
        tifiles_content_delete_regular(content);

        const CalcReadResult ours = read_calc_file(path.string());
        ASSERT_TRUE(ours.ok()) << ours.reason;
        EXPECT_EQ(ours.file.kind, c.kind);
        EXPECT_EQ(ours.file.variable_name, name);
        EXPECT_EQ(ours.file.data, peer_data); // what a transfer sends
        for (int r = 0; r < grey_window_height; ++r)
            for (int col = 0; col < grey_window_width; ++col) {
                const std::uint8_t level = pixels.level[static_cast<std::size_t>(r * 128 + col)];
                const std::uint8_t want = !is_pic(c.kind) ? level : r == 63 ? 7 : level < 4 ? 0 : 7;
                ASSERT_EQ(ours.file.levels[static_cast<std::size_t>(r * 128 + col)], want) << r << "," << col;
            }
        // What the reader gives encodes back to the same bytes.
        EXPECT_EQ(encode_calc_file(c.kind, name, ours.file.window()), bytes);
    }
}

INSTANTIATE_TEST_SUITE_P(, CalcFileKinds,
                         testing::Values(KindCase{CalcKind::string85, CALC_TI85, 0x0C, 3076},
                                         KindCase{CalcKind::pic85, CALC_TI85, 0x11, 1010},
                                         KindCase{CalcKind::string86, CALC_TI86, 0x0C, 3076},
                                         KindCase{CalcKind::pic86, CALC_TI86, 0x11, 1010}));

TEST(CalcFileLayout, TheTi86StringHoldsTheSameDataAsThe85S) {
    const test::GreyPixels pixels = banded();
    const auto s85 = encode_calc_file(CalcKind::string85, "CAT", pixels.window());
    const auto s86 = encode_calc_file(CalcKind::string86, "CAT", pixels.window());
    // The TI-86 entry pads the name to 8 bytes: 5 more bytes before the data.
    ASSERT_EQ(s86.size(), s85.size() + 5);
    EXPECT_TRUE(std::equal(s85.begin() + 64, s85.end() - 2, s86.begin() + 69));
    EXPECT_EQ(std::string(s86.begin() + 61, s86.begin() + 69), "CAT     ");
}

struct Damage {
    const char* what;
    std::size_t at; // from the start; the checksum is fixed up unless noted
    std::uint8_t value;
    bool fix_sum;
    CalcReadStatus status;
};

void PrintTo(const Damage& d, std::ostream* out) { *out << d.what; }

class CalcFileRefusals : public testing::TestWithParam<Damage> {};

TEST_P(CalcFileRefusals, EachDamageIsRefusedWithItsReason) {
    const Damage& d = GetParam();
    auto bytes = encode_calc_file(CalcKind::pic86, "P", banded().window());
    bytes.at(d.at) = d.value;
    if (d.fix_sum) {
        const unsigned sum = std::accumulate(bytes.begin() + 55, bytes.end() - 2, 0u) & 0xFFFF;
        bytes[bytes.size() - 2] = static_cast<std::uint8_t>(sum & 0xFF);
        bytes[bytes.size() - 1] = static_cast<std::uint8_t>(sum >> 8);
    }
    const CalcReadResult r = decode_calc_file(bytes.data(), bytes.size());
    EXPECT_EQ(r.status, d.status) << d.what << ": " << r.reason;
    EXPECT_FALSE(r.reason.empty());
}

INSTANTIATE_TEST_SUITE_P(
    , CalcFileRefusals,
    testing::Values(Damage{"a picture bit", 100, 0x55, false, CalcReadStatus::bad_checksum},
                    Damage{"the signature's end", 9, 0x0C, false, CalcReadStatus::not_calc},
                    Damage{"the type: a real number", 59, 0x00, true, CalcReadStatus::not_picture},
                    Damage{"the header length", 55, 0x0B, true, CalcReadStatus::bad_entry},
                    Damage{"the second data length", 69, 0xF3, true, CalcReadStatus::bad_entry},
                    Damage{"the name's padding", 65, 'x', true, CalcReadStatus::bad_entry},
                    Damage{"the PIC's own length", 71, 0xF1, true, CalcReadStatus::not_picture}));

TEST(CalcFileShortOrLong, IsRefused) {
    const auto good = encode_calc_file(CalcKind::pic85, "P", banded().window());
    for (std::size_t size : {std::size_t{0}, std::size_t{8}, std::size_t{56}, good.size() - 1}) {
        const CalcReadResult r = decode_calc_file(good.data(), size);
        EXPECT_FALSE(r.ok()) << size;
    }
    auto longer = good;
    longer.push_back(0);
    EXPECT_EQ(decode_calc_file(longer.data(), longer.size()).status, CalcReadStatus::truncated);
}

// The share of white a dithering gives a flat level: about level / 7.
TEST(BlackAndWhite, DitheringKeepsEachLevelsShareOfWhite) {
    for (const Dither dither : {Dither::floyd_steinberg, Dither::atkinson, Dither::bayer}) {
        for (int level = 0; level <= 7; ++level) {
            // Atkinson loses the greys next to black and white, as it is known to.
            if (dither == Dither::atkinson && (level == 1 || level == 6)) continue;
            const test::GreyPixels flat(static_cast<std::uint8_t>(level));
            const BlackWhiteWindow out = reduce_to_black_and_white(flat.level.data(), 128, dither);
            const double white = std::count(out.begin(), out.end(), 7) / double(out.size());
            // Atkinson passes on only 3/4 of the error, so its mid-greys drift.
            const double slack = dither == Dither::atkinson ? 0.13 : 0.03;
            EXPECT_NEAR(white, level / 7.0, slack) << static_cast<int>(dither) << " level " << level;
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t v) { return v == 0 || v == 7; }));
        }
    }
}

TEST(BlackAndWhite, WithoutDitheringHalfWayIsTheLine) {
    const test::GreyPixels pixels = banded();
    const BlackWhiteWindow out = reduce_to_black_and_white(pixels.level.data(), 128, Dither::none);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], pixels.level[i] >= 4 ? 7 : 0) << i;
}

// Whole runs: the output's name says which file, and --show reads it back.
TEST(CalcFileRuns, EachExtensionWritesItsFileAndShowReadsIt) {
    test::TempDir dir;
    const std::string picture = (test::source_dir() / "samples/logo.pcx").string();
    for (const std::string out : {"A.85i", "B.86S", "C.86i", "D.86s"}) {
        const auto r = test::run_tintcrop(
            {"--keys", "enter", "--dither", "atkinson", picture, (dir / out).string(), "PIC"});
        const std::string stored = out == "D.86s" ? "D.86S" : out;
        ASSERT_EQ(r.exit_code, 0) << out << r.out << r.err;
        const auto bytes = test::read_file(dir / stored);
        const CalcKind kind = *kind_of_path(stored);
        EXPECT_EQ(bytes.size(), encoded_calc_size(kind, "PIC"));
        EXPECT_NE(r.out.find(std::to_string(bytes.size()) + " bytes"), std::string::npos) << r.out;
        const auto shown = test::run_tintcrop(
            {"--show", (dir / stored).string(), "--preview", (dir / (out + ".png")).string()});
        EXPECT_EQ(shown.exit_code, 0) << shown.out << shown.err;
    }
    // Without an extension of these, the .85S as always.
    const auto r = test::run_tintcrop({"--keys", "enter", picture, (dir / "E.png").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "E.85S"));
}

TEST(CalcFileRuns, ShowRefusesADamagedPic) {
    test::TempDir dir;
    auto bytes = encode_calc_file(CalcKind::pic85, "P", banded().window());
    bytes[200] ^= 1;
    test::write_file(dir / "bad.85i", bytes);
    const auto r =
        test::run_tintcrop({"--show", (dir / "bad.85i").string(), "--preview", (dir / "x.png").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("not a readable .85i picture"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("checksum"), std::string::npos) << r.err;
}

} // namespace

namespace {

// Every cut and every byte changed (the checksum made right again, so the
// change reaches the checks behind it) is refused with one line, or read as
// a file that encodes back to exactly its bytes, comment aside.
TEST(CalcFileDamage, EveryCutAndEveryChangedByteIsRefusedOrReadExactly) {
    for (const CalcKind kind : {CalcKind::pic85, CalcKind::string86, CalcKind::pic86}) {
        const auto good = encode_calc_file(kind, "NAME", banded().window());
        for (std::size_t size = 0; size < good.size(); ++size) {
            const std::vector<std::uint8_t> cut(good.begin(),
                                                good.begin() + static_cast<std::ptrdiff_t>(size));
            ASSERT_FALSE(decode_calc_file(cut.data(), cut.size()).ok()) << size;
        }
        for (std::size_t at = 0; at + 2 < good.size(); ++at) {
            for (const std::uint8_t change : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
                auto bytes = good;
                bytes[at] ^= change;
                const unsigned sum = std::accumulate(bytes.begin() + 55, bytes.end() - 2, 0u) & 0xFFFF;
                bytes[bytes.size() - 2] = static_cast<std::uint8_t>(sum & 0xFF);
                bytes[bytes.size() - 1] = static_cast<std::uint8_t>(sum >> 8);
                const CalcReadResult r = decode_calc_file(bytes.data(), bytes.size());
                if (!r.ok()) {
                    ASSERT_FALSE(r.reason.empty()) << at;
                    ASSERT_EQ(r.reason.find('\n'), std::string::npos) << r.reason;
                    continue;
                }
                auto again = encode_calc_file(r.file.kind, r.file.variable_name, r.file.window());
                ASSERT_EQ(again.size(), bytes.size()) << at;
                std::copy(bytes.begin() + 11, bytes.begin() + 53, again.begin() + 11);
                // A TI-86 name may be padded with zero bytes as well as spaces.
                if (calculator_of(kind) == Calculator::ti86)
                    std::copy(bytes.begin() + 61, bytes.begin() + 69, again.begin() + 61);
                const unsigned again_sum = std::accumulate(again.begin() + 55, again.end() - 2, 0u) & 0xFFFF;
                again[again.size() - 2] = static_cast<std::uint8_t>(again_sum & 0xFF);
                again[again.size() - 1] = static_cast<std::uint8_t>(again_sum >> 8);
                ASSERT_EQ(again, bytes) << "byte " << at << " changed by " << int(change);
            }
        }
    }
}

} // namespace

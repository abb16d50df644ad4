// Reading .85S files back: round trips through the encoder, the message of
// each check, damage and truncation anywhere, files libtifiles writes, and
// the file-level guards.
#include <gtest/gtest.h>

#include <glib.h>
#define restrict __restrict // the libtifiles headers are C99
#include <tifiles.h>
#undef restrict

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "calcfile/ti85.h"
#include "calcfile/ti85_read.h"
#include "grey_window_fixture.h"
#include "outputs/writers.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using S = Ti85ReadStatus;

// Low byte first: 3087 (0x0C0F) becomes 0F 0C. Bits above the sixteenth are dropped silently, so a
// value must not exceed 65535.
void put16(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void set16(Bytes& f, std::size_t at, unsigned value) {
    f.at(at) = static_cast<std::uint8_t>(value & 0xFF);
    f.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

// The checksum is the 16-bit sum of the data section, from offset 55 up to the last two bytes. For
// a white picture named "abc" it is 489, or 0x01E9: 23 for the first two words, 12 for the type, 3
// for the name length, 294 for the name, 16 and 14 for the two later lengths, and 127 for the
// prefix; the planes add 0. Writing the bound as i + 2 avoids the wrap of size() - 2 on a tiny
// buffer.
void repair_checksum(Bytes& f) {
    unsigned sum = 0;
    for (std::size_t i = 55; i + 2 < f.size(); ++i) sum += f[i];
    set16(f, f.size() - 2, sum & 0xFFFF);
}

// A TI-85 file around a hand-made data section, with a right checksum.
Bytes file_with_data(const Bytes& data) {
    const std::string head = "**TI85**\x1A\x0C";
    Bytes f(head.begin(), head.end());
    // Added on its own because a zero byte inside the literal would end the std::string built from
    // it.
    f.push_back(0x00);
    // Spaces fill the 42-byte comment at offsets 11 to 52. The length word follows at 53 and the
    // data at 55; the two zero bytes at the end hold the place of the checksum.
    f.resize(53, ' ');
    put16(f, static_cast<unsigned>(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    put16(f, 0);
    repair_checksum(f);
    return f;
}

struct Decoded {
    Ti85ReadResult result;
    Ti85Picture picture;
};

// Decodes from a copy of exactly the file's size, so that the address
// sanitizer sees any read past its end.
Decoded decode(const Bytes& f) {
    Decoded d;
    const Bytes exact(f);
    // An empty vector need not have storage, so the empty file is passed as a null pointer with
    // size 0, a pair that decode_85s has to accept.
    d.result = decode_85s(exact.empty() ? nullptr : exact.data(), exact.size(), d.picture);
    return d;
}

test::GreyPixels random_pixels(std::mt19937& rng) {
    test::GreyPixels pixels;
    // Whole bytes: only the low 3 bits are the level.
    for (auto& p : pixels.level) p = static_cast<std::uint8_t>(rng());
    return pixels;
}

// Gives the levels to expect after a round trip: three bits of a pixel survive, so a random 0xFD
// comes back as 5.
std::vector<std::uint8_t> low_bits(const std::vector<std::uint8_t>& levels) {
    std::vector<std::uint8_t> out(levels);
    for (auto& v : out) v &= 7;
    return out;
}

std::vector<std::uint8_t> levels_of(const Ti85Picture& p) { return {p.levels.begin(), p.levels.end()}; }

TEST(Ti85ReadRoundTrip, RandomWindowsAndNamesComeBackExactly) {
    std::mt19937 rng(85);
    for (int round = 0; round < 40; ++round) {
        const test::GreyPixels pixels = random_pixels(rng);
        std::string name(rng() % 9, '\0');
        for (char& c : name) c = static_cast<char>(rng()); // any byte, NUL included
        const Decoded d = decode(encode_85s(name, pixels.window()));
        ASSERT_EQ(d.result.status, S::ok) << d.result.reason;
        EXPECT_EQ(d.result.reason, "");
        EXPECT_EQ(d.picture.variable_name, name);
        EXPECT_EQ(d.picture.comment, "Machine code stored as a string.       ZS4");
        EXPECT_EQ(levels_of(d.picture), low_bits(pixels.level)) << "round " << round;
        // Only a nameless variable is warned about.
        EXPECT_EQ(d.result.warning,
                  name.empty() ? "the variable has no name; the calculator cannot address it" : "");
    }
}

// Each group of eight pixels (one byte of each plane) holds one level at one
// position among eight pixels of another: all 8 x 8 x 8 cases, each twice.
TEST(Ti85ReadRoundTrip, EveryLevelOnEveryBackgroundAtEveryBitPosition) {
    test::GreyPixels pixels;
    for (int group = 0; group < 1024; ++group) {
        // The case number is read as three base 8 digits. Group 83 has background 1, level 2 and
        // position 3, and stands in row 5 from column 24. The 1024 groups of eight fill 64 rows of
        // 128 pixels, and a case returns 512 groups later, 32 rows down. Where level equals
        // background the group is flat.
        const int c = group % 512;
        const int background = c / 64, level = c / 8 % 8, position = c % 8;
        const int row = group / 16, first = group % 16 * 8;
        for (int j = 0; j < 8; ++j)
            pixels.at(row, first + j) = static_cast<std::uint8_t>(j == position ? level : background);
    }
    const Decoded d = decode(encode_85s("ALL", pixels.window()));
    ASSERT_EQ(d.result.status, S::ok) << d.result.reason;
    EXPECT_EQ(levels_of(d.picture), pixels.level);
}

// One way to spoil a file and the exact answer wanted. The reason is compared in full, so a
// reworded message in the reader has to be changed here too. Without repair, a changed data byte
// stops at the checksum; with it, the case reaches the field checks behind.
struct CheckCase {
    const char* what;
    std::function<void(Bytes&)> change; // applied to a good file of "abc", all white
    bool repair;                        // recompute the checksum afterwards
    S status;
    const char* reason;
};

// Builds a variable as it stands in the data section. The header length counts the first data
// length, the type, the name length and the name, so "abc" gives 7. It leaves out its own two
// bytes and the second copy of the data length.
Bytes entry(const std::string& name, std::uint8_t type, const Bytes& data) {
    Bytes e;
    put16(e, static_cast<unsigned>(name.size() + 4));
    put16(e, static_cast<unsigned>(data.size()));
    e.push_back(type);
    e.push_back(static_cast<std::uint8_t>(name.size()));
    e.insert(e.end(), name.begin(), name.end());
    put16(e, static_cast<unsigned>(data.size()));
    e.insert(e.end(), data.begin(), data.end());
    return e;
}

// Offsets in the good file for the name "abc".
constexpr std::size_t header_length_at = 55, length1_at = 57, type_at = 59, name_length_at = 60,
                      length2_at = 64, string_length_at = 66, prefix_at = 68;

// Some rows hold two faults and so fix the order of the checks: the 10-byte file with a bad
// signature tail is called damaged, not truncated, and a name length of 9, which also contradicts
// the header length of 7, is refused for its size. The good file's 3087 data bytes are 11 of
// variable header and 3076 of data: a length word, a 2-byte prefix and three planes of 1024.
const CheckCase check_cases[] = {
    {"empty", [](Bytes& f) { f.clear(); }, false, S::not_ti85, "empty file"},
    {"another format",
     [](Bytes& f) {
         f.assign({'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0});
     },
     false, S::not_ti85, "not a TI-85 file (no **TI85** signature)"},
    {"another calculator", [](Bytes& f) { f[5] = '6'; }, false, S::not_ti85,
     "not a TI-85 file (its signature is **TI86**)"},
    {"signature tail", [](Bytes& f) { f[9] = 0x0A; }, false, S::bad_signature,
     "damaged signature: **TI85** is not followed by 1A 0C 00"},
    {"signature tail of a short file",
     [](Bytes& f) {
         f.assign({'*', '*', 'T', 'I', '8', '5', '*', '*', 0x1A, 0});
     },
     false, S::bad_signature, "damaged signature: **TI85** is not followed by 1A 0C 00"},
    {"header cut", [](Bytes& f) { f.resize(40); }, false, S::truncated,
     "truncated: 40 bytes, shorter than the 57-byte header and checksum"},
    {"last byte cut", [](Bytes& f) { f.pop_back(); }, false, S::bad_length,
     "truncated: the data length (3087) needs 3144 bytes, the file has 3143"},
    {"byte appended", [](Bytes& f) { f.push_back(0); }, false, S::bad_length,
     "the file has 3145 bytes, 1 more than its data length (3087) needs"},
    {"plane byte changed", [](Bytes& f) { f[2000] ^= 1; }, false, S::bad_checksum,
     "checksum mismatch: the file says 0x01E9, the data sums to 0x01EA"},
    {"type changed, sum not", [](Bytes& f) { f[type_at] = 0x00; }, false, S::bad_checksum,
     "checksum mismatch: the file says 0x01E9, the data sums to 0x01DD"},
    {"checksum changed", [](Bytes& f) { f[3142] ^= 1; }, false, S::bad_checksum,
     "checksum mismatch: the file says 0x01E8, the data sums to 0x01E9"},
    {"no data", [](Bytes& f) { f = file_with_data({}); }, false, S::no_variable, "no variable in the file"},
    {"data too short for an entry",
     [](Bytes& f) {
         f = file_with_data({7, 0, 4, 0, 0x0C});
     },
     false, S::no_variable, "the data section (5 bytes) is too short for a variable's header"},
    {"a real number", [](Bytes& f) { f[type_at] = 0x00; }, true, S::not_string,
     "a TI-85 real number, not a string (type 0x00)"},
    {"an unknown type", [](Bytes& f) { f[type_at] = 0x3F; }, true, S::not_string,
     "not a string: variable type 0x3F"},
    {"name too long", [](Bytes& f) { f[name_length_at] = 9; }, true, S::bad_name,
     "variable name length 9, more than 8"},
    {"header length off", [](Bytes& f) { set16(f, header_length_at, 8); }, true, S::bad_header_length,
     "the variable's header length (8) does not match its name length (3; expected 7)"},
    {"header past the data",
     [](Bytes& f) {
         // The header length 12 agrees with the name length 8, so that check passes, but the
         // 10-byte section ends after four letters of the name.
         f = file_with_data({12, 0, 0, 0, 0x0C, 8, 'A', 'B', 'C', 'D'});
     },
     false, S::overrun, "the variable's header runs past the end of the data section"},
    {"first length off", [](Bytes& f) { set16(f, length1_at, 3077); }, true, S::lengths_differ,
     "the variable's two data lengths differ (3077 and 3076)"},
    {"second length off", [](Bytes& f) { set16(f, length2_at, 3075); }, true, S::lengths_differ,
     "the variable's two data lengths differ (3076 and 3075)"},
    {"data past the end",
     [](Bytes& f) {
         // Both lengths agree, so comparing them finds nothing and the bound must refuse: 3087
         // bytes less the 11 before the data leave 3076, one fewer than claimed.
         set16(f, length1_at, 3077);
         set16(f, length2_at, 3077);
     },
     true, S::overrun,
     "the variable's data (3077 bytes) runs past the end of the data section (3076 bytes left)"},
    {"a stray byte after the variable",
     [](Bytes& f) {
         // Now the variable ends one byte early and the last plane byte is left over. The reader
         // must account for the whole section, and a remainder too short for a variable is
         // reported as stray data.
         set16(f, length1_at, 3075);
         set16(f, length2_at, 3075);
     },
     true, S::several_variables,
     "1 byte of stray data after the variable; a picture file holds one variable"},
    {"two variables",
     [](Bytes& f) {
         // Takes the data section without its length word and checksum, which file_with_data works
         // out again for the longer section.
         Bytes data(f.begin() + 55, f.end() - 2);
         const Bytes second = entry("x", 0x00, Bytes(10, 0));
         data.insert(data.end(), second.begin(), second.end());
         f = file_with_data(data);
     },
     false, S::several_variables, "holds 2 variables; a picture file holds one"},
    {"string too short for its length", [](Bytes& f) { f = file_with_data(entry("abc", 0x0C, {0x41})); },
     false, S::bad_string_length, "a string variable of 1 byte, too short for its length"},
    {"string length off", [](Bytes& f) { set16(f, string_length_at, 3073); }, true, S::bad_string_length,
     "the string's length (3073) does not match the variable's data length (3076; expected 3074)"},
    {"a short string",
     [](Bytes& f) {
         f = file_with_data(entry("abc", 0x0C, {5, 0, 'H', 'E', 'L', 'L', 'O'}));
     },
     false, S::not_picture, "a TI-85 string, but not a picture (5 bytes)"},
    {"an empty string",
     [](Bytes& f) {
         f = file_with_data(entry("abc", 0x0C, {0, 0}));
     },
     false, S::not_picture, "a TI-85 string, but not a picture (0 bytes)"},
    {"another prefix", [](Bytes& f) { f[prefix_at + 1] = 0x7E; }, true, S::not_picture,
     "a TI-85 string, but not a picture (3074 bytes starting 00 7E, not 00 7F)"},
};

TEST(Ti85ReadChecks, EachCheckRefusesWithItsOwnLineAndLeavesThePictureAlone) {
    for (const CheckCase& c : check_cases) {
        Bytes f = encode_85s("abc", test::GreyPixels().window());
        c.change(f);
        if (c.repair) repair_checksum(f);
        // The levels start at 0xEE, which decoding cannot produce since levels run from 0 to 7. A
        // reader that filled the picture before its last check would show here, so a caller may
        // keep its old picture after a refusal.
        Ti85Picture picture;
        picture.variable_name = "before";
        picture.levels.fill(0xEE);
        const Bytes exact(f);
        const Ti85ReadResult r = decode_85s(exact.empty() ? nullptr : exact.data(), exact.size(), picture);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.reason, c.reason) << c.what;
        EXPECT_EQ(r.warning, "") << c.what;
        EXPECT_EQ(picture.variable_name, "before") << c.what;
        EXPECT_EQ(picture.levels[0], 0xEE) << c.what;
        EXPECT_EQ(picture.levels.back(), 0xEE) << c.what;
    }
}

TEST(Ti85ReadChecks, NoFileLargerThanAnyTi85FileCanBe) {
    Ti85Picture picture;
    // Zero bytes have no signature either, so too_large also shows that the size is judged first.
    // The bound is 65535, the most a length word can hold, plus 57 bytes of header and checksum.
    const Bytes big(max_85s_file_size + 1, 0);
    const Ti85ReadResult r = decode_85s(big.data(), big.size(), picture);
    EXPECT_EQ(r.status, S::too_large);
    EXPECT_EQ(r.reason, "too large for a TI-85 file (65593 bytes; at most 65592)");
}

// Offsets of a good file's fields for a name of n bytes.
struct Layout {
    // The predicates mark the bytes where a change may be accepted. The offsets outside them hold
    // the signature, lengths, type, prefix and checksum, where a change must be refused.
    std::size_t n;
    bool comment(std::size_t i) const { return i >= 11 && i < 53; }
    bool name(std::size_t i) const { return i >= 61 && i < 61 + n; }
    bool planes(std::size_t i) const {
        return i >= test::plane_offset(4, n) && i < test::plane_offset(4, n) + 3072;
    }
};

// The pixel and weight a plane bit stands for.
void flip_pixel(std::vector<std::uint8_t>& levels, const Layout& at, std::size_t i, int bit) {
    // The planes come in the order of weights 4, 2, 1, and bit 7 of a byte is its leftmost pixel.
    // Byte 1030 of the planes with bit 5 lies in the second plane, weight 2, at byte 6, so it is
    // pixel 6 * 8 + 2 = 50. The exclusive or follows a flip in either direction.
    const std::size_t from_planes = i - test::plane_offset(4, at.n);
    const unsigned weight = 4u >> (from_planes / 1024);
    const std::size_t pixel = from_planes % 1024 * 8 + static_cast<std::size_t>(7 - bit);
    levels[pixel] = static_cast<std::uint8_t>(levels[pixel] ^ weight);
}

// Every single-bit change of a good file is refused, except in the free
// comment, where it shows in the comment read.
TEST(Ti85ReadDamage, EveryBitFlipIsRefusedOutsideTheComment) {
    std::mt19937 rng(3);
    const test::GreyPixels pixels = random_pixels(rng);
    const Bytes good = encode_85s("GREY", pixels.window());
    const Layout at{4};
    // A flip in the data section changes the sum by 1 to 128, which cannot vanish in 16 bits, so
    // the checksum finds it. The signature, the length word and the checksum are compared
    // directly. The comment lies outside the sum, which is why its changes get through.
    for (std::size_t i = 0; i < good.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            Bytes f = good;
            f[i] ^= static_cast<std::uint8_t>(1u << bit);
            const Decoded d = decode(f);
            if (!at.comment(i)) {
                ASSERT_NE(d.result.status, S::ok) << "byte " << i << " bit " << bit;
                continue;
            }
            ASSERT_EQ(d.result.status, S::ok) << "byte " << i << " bit " << bit;
            EXPECT_EQ(d.picture.comment, std::string(f.begin() + 11, f.begin() + 53));
            EXPECT_EQ(levels_of(d.picture), low_bits(pixels.level));
        }
}

// The same with the checksum made right again, as a tool that rewrote the
// file would: a change to a field is still refused, and a change to the
// name or to a plane shows exactly there.
TEST(Ti85ReadDamage, EveryBitFlipWithARightChecksumIsRefusedOrShowsExactly) {
    std::mt19937 rng(4);
    const test::GreyPixels pixels = random_pixels(rng);
    const Bytes good = encode_85s("GREY", pixels.window());
    const Layout at{4};
    // Stops before the two checksum bytes, since the repair would undo a flip there and leave a
    // good file.
    for (std::size_t i = 55; i + 2 < good.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            Bytes f = good;
            f[i] ^= static_cast<std::uint8_t>(1u << bit);
            repair_checksum(f);
            const Decoded d = decode(f);
            if (!at.name(i) && !at.planes(i)) {
                ASSERT_NE(d.result.status, S::ok) << "byte " << i << " bit " << bit;
                continue;
            }
            ASSERT_EQ(d.result.status, S::ok) << "byte " << i << " bit " << bit << ": " << d.result.reason;
            std::string name = "GREY";
            std::vector<std::uint8_t> levels = low_bits(pixels.level);
            if (at.name(i))
                name[i - 61] = static_cast<char>(name[i - 61] ^ (1 << bit));
            else
                flip_pixel(levels, at, i, bit);
            EXPECT_EQ(d.picture.variable_name, name);
            EXPECT_EQ(levels_of(d.picture), levels) << "byte " << i << " bit " << bit;
        }
}

TEST(Ti85ReadDamage, EveryTruncationIsRefused) {
    // The shortest and the longest name put the later fields at their lowest and highest offsets.
    // k stays below the full size, at which the file would decode.
    for (const std::string name : {"", "ABCDEFGH"}) {
        const Bytes good = encode_85s(name, test::GreyPixels(2).window());
        for (std::size_t k = 0; k < good.size(); ++k)
            ASSERT_NE(
                decode(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(k))).result.status,
                S::ok)
                << name << " cut to " << k;
    }
}

// A data section cut short with its length word and checksum made to fit is
// refused by the fields themselves, at every length.
TEST(Ti85ReadDamage, EveryShortenedDataSectionIsRefused) {
    const Bytes good = encode_85s("abc", test::GreyPixels(5).window());
    const Bytes data(good.begin() + 55, good.end() - 2);
    // The length word and checksum fit the cut, so bad_checksum or bad_length would mean that the
    // checks on the fields were not reached. k = 0 gives a file with an empty data section.
    for (std::size_t k = 0; k < data.size(); ++k) {
        const Decoded d =
            decode(file_with_data(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(k))));
        ASSERT_NE(d.result.status, S::ok) << "data cut to " << k;
        EXPECT_NE(d.result.status, S::bad_checksum) << "data cut to " << k;
        EXPECT_NE(d.result.status, S::bad_length) << "data cut to " << k;
    }
}

// Files made by libtifiles, the calculator file library.
class Ti85ReadPeerFiles : public testing::Test {
  protected:
    void SetUp() override { tifiles_library_init(); }
    void TearDown() override { tifiles_library_exit(); }

    struct Variable {
        std::string name;
        std::uint8_t type;
        Bytes data;
    };

    Bytes written(const std::vector<Variable>& variables) {
        FileContent* content = tifiles_content_create_regular(CALC_TI85);
        for (const Variable& v : variables) {
            VarEntry* ve = tifiles_ve_create_alloc_data(static_cast<std::uint32_t>(v.data.size()));
            std::snprintf(ve->name, sizeof ve->name, "%s", v.name.c_str());
            ve->type = v.type;
            ve->size = static_cast<std::uint32_t>(v.data.size());
            std::memcpy(ve->data, v.data.data(), v.data.size());
            tifiles_content_add_entry(content, ve); // the content owns it now
        }
        const auto path = dir_ / "peer.85x";
        const int error = tifiles_file_write_regular(path.c_str(), content, nullptr);
        tifiles_content_delete_regular(content);
        EXPECT_EQ(error, 0);
        return test::read_file(path);
    }

    // The word and the content size are given apart because the word is not a byte count for each
    // type: the list below has the word 3 with 30 bytes of content, while a string needs the two
    // equal.
    static Bytes sized(unsigned length_word, std::size_t content_bytes, std::uint8_t fill = 0x11) {
        Bytes d;
        put16(d, length_word);
        d.resize(2 + content_bytes, fill);
        return d;
    }

    test::TempDir dir_;
};

TEST_F(Ti85ReadPeerFiles, OtherVariableTypesAreRefusedByName) {
    struct Case {
        Variable variable;
        const char* reason;
    };
    const Bytes real(10, 0);
    const Case cases[] = {
        {{"x", TI85_REAL, real}, "a TI-85 real number, not a string (type 0x00)"},
        {{"z", TI85_CPLX, Bytes(20, 0)}, "a TI-85 complex number, not a string (type 0x01)"},
        {{"v", TI85_VECTR, sized(0x0003, 28)}, "a TI-85 real vector, not a string (type 0x02)"},
        {{"L1", TI85_LIST, sized(3, 30)}, "a TI-85 real list, not a string (type 0x04)"},
        {{"M", TI85_MATRX, sized(0x0202, 40)}, "a TI-85 real matrix, not a string (type 0x06)"},
        {{"y1", TI85_EQU, sized(3, 3, 0x20)}, "a TI-85 equation, not a string (type 0x0A)"},
        {{"PIC", TI85_PICT, sized(1008, 1008, 0)}, "a TI-85 graph picture, not a string (type 0x11)"},
        {{"prog", TI85_PRGM, sized(4, 4, 0x20)}, "a TI-85 program, not a string (type 0x12)"},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(written({c.variable}));
        EXPECT_EQ(d.result.status, S::not_string) << c.variable.name;
        EXPECT_EQ(d.result.reason, c.reason) << c.variable.name;
    }
}

TEST_F(Ti85ReadPeerFiles, AMemoryBackupIsRefusedByName) {
    BackupContent* backup = tifiles_content_create_backup(CALC_TI85);
    backup->type = TI85_BKUP;
    backup->mem_address = 0x8000;
    uint8_t** parts[] = {&backup->data_part1, &backup->data_part2, &backup->data_part3};
    uint16_t* lengths[] = {&backup->data_length1, &backup->data_length2, &backup->data_length3};
    // The parts are handed over to backup and this test frees none of them itself, so they come
    // from GLib's allocator, which the library uses too. The lengths 100, 101 and 102 differ, so
    // the parts can be told apart.
    for (int i = 0; i < 3; ++i) {
        *lengths[i] = static_cast<uint16_t>(100 + i);
        *parts[i] = static_cast<uint8_t*>(g_malloc0(*lengths[i]));
    }
    const auto path = dir_ / "backup.85b";
    ASSERT_EQ(tifiles_file_write_backup(path.c_str(), backup), 0);
    tifiles_content_delete_backup(backup);
    const Decoded d = decode(test::read_file(path));
    EXPECT_EQ(d.result.status, S::not_string);
    EXPECT_EQ(d.result.reason, "a TI-85 memory backup, not a string (type 0x1D)");
}

TEST_F(Ti85ReadPeerFiles, StringsOfOtherLengthsAreNotPictures) {
    struct Case {
        Bytes data;
        const char* reason;
    };
    // 2050 is 2 + 2 * 1024, and 3075 is one more than the 3074 of a picture string. Word and
    // content agree in each row, so the string length check passes and the size is what refuses.
    const Case cases[] = {
        {{5, 0, 'H', 'E', 'L', 'L', 'O'}, "a TI-85 string, but not a picture (5 bytes)"},
        // A four-grey layout: the prefix and two planes.
        {sized(2050, 2050, 0), "a TI-85 string, but not a picture (2050 bytes)"},
        {sized(3075, 3075, 0), "a TI-85 string, but not a picture (3075 bytes)"},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(written({{"txt", TI85_STRNG, c.data}}));
        EXPECT_EQ(d.result.status, S::not_picture);
        EXPECT_EQ(d.result.reason, c.reason);
    }
}

TEST_F(Ti85ReadPeerFiles, AGroupOfVariablesIsRefused) {
    const Bytes picture = encode_85s("abc", test::GreyPixels().window());
    // For a three-letter name the string's length word stands at 66: 61, plus 3 for the name, plus
    // 2 for the second data length. The end leaves out the checksum.
    const Bytes string_data(picture.begin() + 66, picture.end() - 2);
    const Decoded d = decode(written({{"abc", TI85_STRNG, string_data}, {"x", TI85_REAL, Bytes(10, 0)}}));
    EXPECT_EQ(d.result.status, S::several_variables);
    EXPECT_EQ(d.result.reason, "holds 2 variables; a picture file holds one");
}

// The same string data saved by another program reads as the same picture;
// only the comment is that program's own.
TEST_F(Ti85ReadPeerFiles, OurPictureSavedByThePeerReadsTheSame) {
    std::mt19937 rng(9);
    const test::GreyPixels pixels = random_pixels(rng);
    const Bytes ours = encode_85s("PEER", pixels.window());
    // 67 and not 66 as in the test above, because PEER has four letters; the offset must change
    // with the name.
    const Bytes string_data(ours.begin() + 67, ours.end() - 2);
    const Bytes theirs = written({{"PEER", TI85_STRNG, string_data}});
    const Decoded d = decode(theirs);
    ASSERT_EQ(d.result.status, S::ok) << d.result.reason;
    EXPECT_EQ(d.picture.variable_name, "PEER");
    EXPECT_EQ(levels_of(d.picture), low_bits(pixels.level));
    EXPECT_NE(d.picture.comment, "Machine code stored as a string.       ZS4");
}

// The largest file a TI-85 data section allows is read whole and judged.
TEST_F(Ti85ReadPeerFiles, TheLargestPossibleFileIsReadAndOneByteMoreIsNot) {
    // Fills the data section to its limit: 9 bytes of variable header with the one-letter name,
    // then 2 + 65524 of string, make 65535. The not_picture answer shows that this size passes the
    // limit and that the fields were read.
    const Bytes biggest = written({{"A", TI85_STRNG, sized(65524, 65524)}});
    ASSERT_EQ(biggest.size(), max_85s_file_size);
    test::write_file(dir_ / "biggest.85S", biggest);
    Ti85Picture picture;
    Ti85ReadResult r = read_85s_file((dir_ / "biggest.85S").string(), picture);
    EXPECT_EQ(r.status, S::not_picture);
    EXPECT_EQ(r.reason, "a TI-85 string, but not a picture (65524 bytes)");

    Bytes longer = biggest;
    longer.push_back(0);
    test::write_file(dir_ / "longer.85S", longer);
    r = read_85s_file((dir_ / "longer.85S").string(), picture);
    EXPECT_EQ(r.status, S::too_large);
    EXPECT_EQ(r.reason, "too large for a TI-85 file (65593 bytes; at most 65592)");
}

TEST(Ti85ReadFile, ReadsAFileTheProgramWrote) {
    test::TempDir dir;
    std::mt19937 rng(11);
    const test::GreyPixels pixels = random_pixels(rng);
    const auto path = (dir / "PIC.85S").string();
    // The variable name is empty although the file is called PIC.85S, so the warning below shows
    // that the name comes from the contents and not from the path.
    ASSERT_EQ(write_85s(path, "", pixels.window()).status, WriteStatus::ok);
    Ti85Picture picture;
    const Ti85ReadResult r = read_85s_file(path, picture);
    ASSERT_EQ(r.status, S::ok) << r.reason;
    EXPECT_EQ(r.warning, "the variable has no name; the calculator cannot address it");
    EXPECT_EQ(levels_of(picture), low_bits(pixels.level));

    // Through a symbolic link, as any reader would.
    std::filesystem::create_symlink(path, dir / "link.85S");
    Ti85Picture again;
    ASSERT_EQ(read_85s_file((dir / "link.85S").string(), again).status, S::ok);
    EXPECT_EQ(again.levels, picture.levels);
}

TEST(Ti85ReadFile, RefusesWhatIsNotARegularFileOfAFewKilobytes) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    // Sparse: reading it whole would take a gigabyte.
    test::write_file(dir / "huge.85S", encode_85s("abc", test::GreyPixels().window()));
    // The file still starts with a valid picture, so its size is the one ground for refusing it. 1
    // << 30 is the 1073741824 in the expected reason, which is therefore the real size and not the
    // number of bytes read.
    std::filesystem::resize_file(dir / "huge.85S", std::uintmax_t{1} << 30);
    struct Case {
        std::string path;
        S status;
        const char* reason;
    };
    const Case cases[] = {
        {(dir / "missing.85S").string(), S::cannot_open, "cannot open: No such file or directory"},
        {(dir / "folder").string(), S::cannot_open, "cannot open: Is a directory"},
        {(dir / "fifo").string(), S::cannot_open,
         "cannot open: a named pipe, not a file"}, // no writer: must not block
        {"/dev/null", S::cannot_open, "cannot open: a device, not a file"},
        {(dir / "missing" / "x.85S").string(), S::cannot_open, "cannot open: No such file or directory"},
        {(dir / "huge.85S").string(), S::too_large,
         "too large for a TI-85 file (1073741824 bytes; at most 65592)"},
    };
    for (const Case& c : cases) {
        Ti85Picture picture;
        const Ti85ReadResult r = read_85s_file(c.path, picture);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.reason, c.reason) << c.path;
    }
}

// An empty file can be opened, so the answer is not_ti85 and not cannot_open, with the same words
// as decode_85s gives for no bytes in the table above.
TEST(Ti85ReadFile, AnEmptyFileIsSaidToBeEmpty) {
    test::TempDir dir;
    test::write_file(dir / "empty.85S", Bytes{});
    Ti85Picture picture;
    const Ti85ReadResult r = read_85s_file((dir / "empty.85S").string(), picture);
    EXPECT_EQ(r.status, S::not_ti85);
    EXPECT_EQ(r.reason, "empty file");
}

} // namespace

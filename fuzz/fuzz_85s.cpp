// Fuzz entry for the calculator file readers (the .85S reader and the one
// for all four kinds): any bytes are decoded; a refusal must give one line
// and leave the picture alone, and an accepted file must be exactly what the
// encoder writes for the levels and name read (the free comment aside). Each input is decoded a second time with its checksum made right,
// so that changed fields reach the checks behind the checksum. Any broken
// rule aborts, which the fuzzer (or the replay program) reports as a crash.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "calcfile/calc_file.h"
#include "calcfile/ti85.h"
#include "calcfile/ti85_read.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_85s: %s\n", what);
    std::abort();
}

void require(bool ok, const char* what) {
    if (!ok) fail(what);
}

bool one_line(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

void check(const std::uint8_t* data, std::size_t size) {
    Ti85Picture picture;
    picture.variable_name = "untouched";
    picture.levels.fill(0xEE);
    const Ti85ReadResult r = decode_85s(data, size, picture);
    require(one_line(r.reason) && one_line(r.warning), "a message of more than one line");

    if (r.status != Ti85ReadStatus::ok) {
        require(!r.reason.empty(), "a refusal without a reason");
        require(r.warning.empty(), "a refusal with a warning");
        require(picture.variable_name == "untouched" && picture.comment.empty(),
                "a refusal changed the name");
        for (std::uint8_t level : picture.levels) require(level == 0xEE, "a refusal changed the levels");
        return;
    }

    require(r.reason.empty(), "an accepted file with a reason");
    require(picture.variable_name.size() <= 8, "a name longer than 8 bytes");
    require(r.warning.empty() == !picture.variable_name.empty(),
            "the warning is not exactly for an empty name");
    require(picture.comment.size() == 42, "a comment not of 42 bytes");
    for (std::uint8_t level : picture.levels) require(level <= 7, "a level above 7");

    std::vector<std::uint8_t> again = encode_85s(picture.variable_name, picture.window());
    require(again.size() == size, "accepted a file of another size than the encoder writes");
    std::copy(picture.comment.begin(), picture.comment.end(), again.begin() + 11);
    require(std::memcmp(again.data(), data, size) == 0, "re-encoding the file read gives other bytes");
}

void check_any_kind(const std::uint8_t* data, std::size_t size) {
    const CalcReadResult r = decode_calc_file(data, size);
    require(one_line(r.reason) && one_line(r.warning), "a calculator file message of more than one line");
    if (!r.ok()) {
        require(!r.reason.empty(), "a calculator file refused without a reason");
        return;
    }
    const CalcFile& file = r.file;
    require(file.variable_name.size() <= 8, "a calculator file name longer than 8 bytes");
    for (std::uint8_t level : file.levels) require(level <= 7, "a calculator file level above 7");
    std::vector<std::uint8_t> again = encode_calc_file(file.kind, file.variable_name, file.window());
    require(again.size() == size, "accepted a calculator file of another size than the encoder writes");
    // The header's comment is free: take the input's.
    std::copy(data + 11, data + 53, again.begin() + 11);
    // A TI-86 name may be padded with zero bytes as well as spaces (the
    // encoder writes spaces), which the checksum then follows.
    std::vector<std::uint8_t> expected(data, data + size);
    if (calculator_of(file.kind) == Calculator::ti86) {
        for (std::size_t i = 61 + file.variable_name.size(); i < 69; ++i)
            if (expected[i] == 0) expected[i] = ' ';
        unsigned sum = 0;
        for (std::size_t i = 55; i + 2 < size; ++i) sum += expected[i];
        expected[size - 2] = static_cast<std::uint8_t>(sum & 0xFF);
        expected[size - 1] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
    }
    require(again == expected, "re-encoding the calculator file gives other bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(data, size);
    check_any_kind(data, size);
    // The checksum, the 16-bit sum of the data section, sits in the last two bytes.
    if (size >= 57) {
        std::vector<std::uint8_t> summed(data, data + size);
        unsigned sum = 0;
        for (std::size_t i = 55; i + 2 < size; ++i) sum += summed[i];
        summed[size - 2] = static_cast<std::uint8_t>(sum & 0xFF);
        summed[size - 1] = static_cast<std::uint8_t>((sum >> 8) & 0xFF);
        check(summed.data(), summed.size());
        check_any_kind(summed.data(), summed.size());
    }
    return 0;
}

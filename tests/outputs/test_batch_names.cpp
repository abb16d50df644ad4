// The typeable batch names and the safe form of names in messages: the
// rules as plain functions, checked against what a shell reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "outputs/batch_names.h"
#include "outputs/shown_name.h"
#include "test_support.h"

namespace {

bool typeable(const std::string& name) {
    if (name.empty() || name.size() > 8) return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return letter(name[0]) &&
           std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

TEST(TypeableName, PhoneAndPeopleNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"IMG_0001", "IMG0001"},
        {"PXL_20241224_100001", "PXL20241"},
        {"DSC_0042", "DSC0042"},
        {"Caf\u00e9 \u00e9t\u00e9", "Cafeete"},
        {"Holiday pic", "Holidayp"}, // no trailing space, the next letters instead
        {"2024-12-25", "P2024122"},
        {"_x", "x"},
        {"\u00dcber \u00c6sir", "UberAEsi"},
        {"Stra\u00dfe", "Strasse"},
        {"\u65e5\u672c", "PIC"}, // nothing typeable left
        {"", "PIC"},
        {"bad\x1b[31m\nname", "bad31mna"},
        {"\xff\xfe"
         "ab",
         "ab"}, // bytes that are not UTF-8 are left out
        {"ROCKET", "ROCKET"},
    };
    for (const auto& [stem, name] : cases) {
        EXPECT_EQ(typeable_name(stem), name) << stem;
        EXPECT_TRUE(typeable(typeable_name(stem))) << stem;
    }
}

TEST(BatchNames, AFreeNameIsKeptWhateverTheOrderAndClashesGetLetters) {
    struct Case {
        std::vector<std::string> wanted, names;
    };
    const Case cases[] = {
        // IMG_0001.jpg, IMG_0001.png, IMG_0002.jpg: the real IMG0002 keeps its name.
        {{"IMG0001", "IMG0001", "IMG0002"}, {"IMG0001", "IMG0001B", "IMG0002"}},
        // A made name never takes one that a picture wants itself, even later in the list.
        {{"a", "a", "aB"}, {"a", "aC", "aB"}},
        // Case-blind, as case-blind file systems and the user see names.
        {{"photo", "PHOTO", "Photo"}, {"photo", "PHOTOB", "PhotoC"}},
        // Eight bytes long: the suffix takes the last place.
        {{"PXL20241", "PXL20241", "PXL20241"}, {"PXL20241", "PXL2024B", "PXL2024C"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(assign_batch_names(c.wanted), c.names) << ::testing::PrintToString(c.wanted);
        // Reversed, each name that only one picture wants is still that picture's.
        std::vector<std::string> reversed(c.wanted.rbegin(), c.wanted.rend());
        const std::vector<std::string> names = assign_batch_names(reversed);
        for (std::size_t i = 0; i < reversed.size(); ++i) {
            const auto same = [&](const std::string& other) { return lower(other) == lower(reversed[i]); };
            if (std::count_if(reversed.begin(), reversed.end(), same) == 1) {
                EXPECT_EQ(names[i], reversed[i]);
            }
        }
    }
    // More clashes than letters: two-letter suffixes, all different, none with a digit added.
    const std::vector<std::string> many = assign_batch_names(std::vector<std::string>(40, "IMG0001"));
    EXPECT_EQ(many[1], "IMG0001B");
    EXPECT_EQ(many[25], "IMG0001Z");
    EXPECT_EQ(many[26], "IMG000AA");
    std::vector<std::string> sorted = many;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (const std::string& name : many) EXPECT_TRUE(typeable(name)) << name;
}

TEST(BatchNames, AnUnusableNameIsPassedOver) {
    const auto unusable = [](const std::string& name) { return name == "cat" || name == "catB"; };
    EXPECT_EQ(assign_batch_names({"cat", "dog"}, unusable), (std::vector<std::string>{"catC", "dog"}));
}

// The shown form, read back by bash as a word, gives the name's bytes.
TEST(ShownName, PlainNamesAsTheyAreOthersQuotedAsLsQuotes) {
    const std::pair<std::string, std::string> cases[] = {
        {"photos/IMG_0001.jpg", "photos/IMG_0001.jpg"},
        {"Holiday pic.jpg", "Holiday pic.jpg"},
        {"Caf\u00e9 \u00e9t\u00e9", "Caf\u00e9 \u00e9t\u00e9"},
        {"a\nb", "'a'$'\\n''b'"},
        {"bad\x1b[31mred", "'bad'$'\\033''[31mred'"},
        {"it's\t", "'it'\\''s'$'\\t'"},
        {"\xff"
         "x",
         "$'\\377''x'"},
        {"\xc3", "$'\\303'"},                   // cut short
        {"\xc0\xaf", "$'\\300\\257'"},          // overlong
        {"\xed\xa0\x80", "$'\\355\\240\\200'"}, // a surrogate
        {"x\xc2\x9b"
         "1m",
         "'x'$'\\302\\233''1m'"}, // C1 control (CSI)
        {"\x7f", "$'\\177'"},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(shown_name(name), shown) << name;
        if (shown == name) continue;
        const test::RunResult back =
            test::run("/bin/bash", {"/bin/bash", "-c", "printf %s " + shown_name(name)});
        EXPECT_EQ(back.exit_code, 0) << back.err;
        EXPECT_EQ(back.out, name) << shown;
    }
}

// The keys' table: every name a script may hold means one key, every key
// acts once, and the list shows every group.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "app/key_script.h"
#include "ui/keys.h"

TEST(Keys, EachNameAndCodeIsOneKey) {
    std::set<std::string> names;
    std::set<int> codes;
    for (const KeyRow& row : view_keys) {
        EXPECT_TRUE(codes.insert(row.code).second) << "scan code " << int{row.code} << " twice";
        if (!row.name) continue;
        EXPECT_TRUE(names.insert(row.name).second) << row.name << " twice";
        // A script holding the name holds the row's key, whatever its case.
        std::string upper = row.name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const auto steps = parse_key_script(upper);
        ASSERT_TRUE(steps.ok()) << steps.reason;
        ASSERT_EQ(steps.value.size(), 1u);
        EXPECT_EQ(steps.value[0].held, std::vector<std::uint8_t>{row.code}) << row.name;
    }
}

TEST(Keys, ListLinesKeepTheirWidthAndEveryEntry) {
    for (std::size_t columns : {39u, 76u}) {
        const auto lines = key_list_lines(columns);
        std::string all;
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), columns) << line;
            all += line + "  ";
        }
        for (const KeyRow& row : view_keys)
            if (row.words) {
                EXPECT_NE(all.find(row.words), std::string::npos) << row.words;
            }
        EXPECT_NE(all.find(window_key_words), std::string::npos);
    }
    EXPECT_EQ(key_list_lines(39).front(), "Arrows, drag  move (Alt: 1, Shift: 25)");
}

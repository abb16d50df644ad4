// Output path, variable name and input path from the positional arguments.
#include <gtest/gtest.h>

#include <unistd.h>

#include "outputs/naming.h"
#include "outputs/shown_name.h"
#include "test_support.h"

namespace {

struct NamingCase {
    std::vector<std::string> args;
    std::string input, output, variable;
};

class Naming : public testing::TestWithParam<NamingCase> {};

TEST_P(Naming, WorksOutPaths) {
    const NamingCase& c = GetParam();
    ::Naming n = work_out_names(c.args);
    EXPECT_EQ(n.input_path, c.input);
    EXPECT_EQ(n.output_path, c.output);
    EXPECT_EQ(n.variable_name, c.variable);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Naming,
    testing::Values(
        NamingCase{{"PIC"}, "PIC.pcx", "PIC.85S", "PIC"},
        NamingCase{{"C:\\PICS\\CAT.PCX"}, "C:\\PICS\\CAT.PCX", "CAT.85S", "CAT"},
        NamingCase{{"..\\PICS\\CAT"}, "..\\PICS\\CAT", "CAT.85S", "CAT"},
        NamingCase{{"PIC.PCX", "OUT.TXT"}, "PIC.PCX", "OUT.85S", "OUT"},
        NamingCase{{"PIC.PCX", "C:\\CALC\\"}, "PIC.PCX", "C:\\CALC\\PIC.85S", "PIC"},
        NamingCase{{"PIC.PCX", "OUT", "ABCDEFGHIJ"}, "PIC.PCX", "OUT.85S", "ABCDEFGH"},
        NamingCase{{"PIC.PCX", "VERYLONGNAME.85S"}, "PIC.PCX", "VERYLONG.85S", "VERYLONG"},
        // Forward slashes, and '/' where the merge adds a separator.
        NamingCase{{"pics/cat.pcx"}, "pics/cat.pcx", "cat.85S", "cat"},
        NamingCase{{"PIC.PCX", ".."}, "PIC.PCX", "../PIC.85S", "PIC"},
        NamingCase{{"PIC.PCX", "."}, "PIC.PCX", "./PIC.85S", "PIC"},
        NamingCase{{"PIC.PCX", "out/"}, "PIC.PCX", "out/PIC.85S", "PIC"},
        NamingCase{{"a.b/pic", "calc/x.85s"}, "a.b/pic", "calc/x.85S", "x"},
        NamingCase{{"./pic"}, "./pic", "pic.85S", "pic"},
        // The directory is kept whole however long it is; the name is cut.
        NamingCase{{"p.pcx", std::string(100, 'd') + "/abcdefghijk.x"},
                   "p.pcx",
                   std::string(100, 'd') + "/abcdefgh.85S",
                   "abcdefgh"},
        // Case kept, leading blanks skipped in the naming only, argument 3 as typed.
        NamingCase{{"p.pcx", "  Out", "lower"}, "p.pcx", "Out.85S", "lower"},
        NamingCase{{"p.pcx", "o", ""}, "p.pcx", "o.85S", ""},
        NamingCase{{"p.pcx", "o", "a/b\tc"}, "p.pcx", "o.85S", "a/b\tc"},
        NamingCase{{"PIC", "OUT", "V", "extra"}, "PIC.pcx", "OUT.85S", "V"},
        // Cut at the last whole UTF-8 character within 8 bytes, name and variable alike.
        NamingCase{{"p.pcx", "a\u00e9\u00e9\u00e9\u00e9"},
                   "p.pcx",
                   "a\u00e9\u00e9\u00e9.85S",
                   "a\u00e9\u00e9\u00e9"},
        NamingCase{{"\u20ac\u20ac\u20ac"}, "\u20ac\u20ac\u20ac.pcx", "\u20ac\u20ac.85S", "\u20ac\u20ac"},
        NamingCase{{"p.pcx", "o", "x\u00e9\u00e9\u00e9\u00e9"}, "p.pcx", "o.85S", "x\u00e9\u00e9\u00e9"},
        NamingCase{
            {"p.pcx", "o", "\U0001F600\U0001F600\U0001F600"}, "p.pcx", "o.85S", "\U0001F600\U0001F600"}));

TEST(CutToBytes, NeverEndsInsideAUtf8Sequence) {
    struct Case {
        std::string text, cut;
    };
    const Case cases[] = {
        {"abcdefgh", "abcdefgh"},
        {"abcdefghi", "abcdefgh"},
        {"abcdefg\xC3\xA9", "abcdefg"},                    // 2-byte character across the limit
        {"abcdef\xE2\x82\xAC", "abcdef"},                  // 3-byte
        {"abcde\xF0\x9F\x98\x80", "abcde"},                // 4-byte, only its lead inside
        {"abcd\xF0\x9F\x98\x80x", "abcd\xF0\x9F\x98\x80"}, // ends exactly at the limit
        // Not UTF-8: cut as bytes.
        {"abcdefgh\xA9\xA9", "abcdefgh"},                           // stray continuation bytes
        {"abcdef\xC3\xA9\xA9", "abcdef\xC3\xA9"},                   // one too many after a whole character
        {"caf\xE9\xE9\xE9\xE9\xE9\xE9", "caf\xE9\xE9\xE9\xE9\xE9"}, // Latin-1
        {"\x80\x80\x80\x80\x80\x80\x80\x80\x80", "\x80\x80\x80\x80\x80\x80\x80\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(cut_to_bytes(c.text, 8), c.cut) << testing::PrintToString(c.text);
    EXPECT_EQ(cut_to_bytes("\xC3\xA9", 1), "");
    EXPECT_EQ(cut_to_bytes(".\xC3\xA9\xE2\x82\xAC", 4), ".\xC3\xA9");
}

// Runs in a folder of its own and returns to the previous one.
class InFolder {
  public:
    InFolder() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
    ~InFolder() { std::filesystem::current_path(previous_); }
    const test::TempDir& dir() const { return dir_; }

  private:
    test::TempDir dir_;
    std::filesystem::path previous_;
};

TEST(InputName, TakesAnUpperCaseExtensionOnlyWhenTheLowerCaseOneIsMissing) {
    struct Case {
        std::vector<std::string> files;
        std::string arg, input;
    };
    const Case cases[] = {
        {{"PIC.PCX"}, "PIC", "PIC.PCX"},
        {{"PIC.PCX", "PIC.pcx"}, "PIC", "PIC.pcx"},
        {{}, "PIC", "PIC.pcx"},
        {{"PIC.Pcx"}, "PIC", "PIC.pcx"}, // no other spellings
        {{"sub/cat.PCX"}, "sub/cat", "sub/cat.PCX"},
        {{"PIC.PCX"}, "pic", "pic.pcx"}, // the name itself keeps its case
        // Saved without an extension: the name as it is, when neither spelling is there.
        {{"download"}, "download", "download"},
        {{"download", "download.pcx"}, "download", "download.pcx"},
        {{"download", "download.PCX"}, "download", "download.PCX"},
        {{"sub/download"}, "sub/download", "sub/download"},
        // Any other file there by the name is opened as it is, so that its
        // load says what it is (here a folder).
        {{}, "sub", "sub"},
    };
    for (const Case& c : cases) {
        InFolder here;
        std::filesystem::create_directory(here.dir() / "sub");
        for (const auto& f : c.files) test::write_file(here.dir() / f, std::string("x"));
        EXPECT_EQ(work_out_names({c.arg}).input_path, c.input) << c.arg;
        EXPECT_EQ(work_out_names({c.arg}).output_path, split_path(c.arg).name + ".85S");
    }
}

TEST(VariableName, AnEmptyNameIsRefusedWithAReason) {
    const Outcome<> empty = check_variable_name("");
    EXPECT_FALSE(empty);
    EXPECT_NE(empty.reason.find("empty"), std::string::npos);
    for (const char* ok : {"A", " ", "ABCDEFGH", "a/b"}) {
        const Outcome<> named = check_variable_name(ok);
        EXPECT_TRUE(named) << ok;
        EXPECT_EQ(named.reason, "");
    }
}

TEST(VariableName, NamesTheCalculatorCannotTypeAreWarnedAbout) {
    for (const char* typable : {"ROCKET", "a", "Pic2024", "zZ9", ""})
        EXPECT_FALSE(variable_name_warning(typable)) << typable;
    for (const char* odd : {"caf\u00e9 \u00fc", "2024-12-", "9LIVES", "A B", "a/b", "_X", "X.Y", "\x01"}) {
        const std::string warning = variable_name_warning(odd).value_or("");
        EXPECT_NE(warning.find(std::string("\"") + shown_name(odd) + "\""), std::string::npos) << warning;
        EXPECT_NE(warning.find("starting with a letter"), std::string::npos) << warning;
    }
}

TEST(PathSplit, Parts) {
    PathParts p = split_path("  C:\\DIR.X\\NAME.EXTENSION");
    EXPECT_EQ(p.drive, "C:");
    EXPECT_EQ(p.directory, "\\DIR.X\\");
    EXPECT_EQ(p.name, "NAME");
    EXPECT_EQ(p.extension, ".EXT");

    EXPECT_EQ(split_path("x.\u00e9\u20ac").extension, ".\u00e9");

    p = split_path("dir/..");
    EXPECT_EQ(p.directory, "dir/..");
    EXPECT_EQ(p.name, "");
    EXPECT_EQ(p.extension, "");
}

TEST(PathMerge, AddsSeparatorAndDot) {
    EXPECT_EQ(merge_path({"C:", "CALC", "PIC", "85S"}), "C:CALC/PIC.85S");
    EXPECT_EQ(merge_path({"", "a\\", "n", ".e"}), "a\\n.e");
    EXPECT_EQ(merge_path({"", "", "n", ""}), "n");
}

} // namespace

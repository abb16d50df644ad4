// Output path, variable name and input path from the positional arguments.
#include <gtest/gtest.h>

#include "flow/naming.h"

namespace {

// Each row of arguments goes through work_out_names, which must give the expected input path,
// output path and variable name. Further tests check split_path and merge_path directly, the first
// taking a path apart and the second joining four parts into one.
struct NamingCase {
    std::vector<std::string> args;
    std::string input, output, variable;
};

// Inside this namespace the fixture hides the global struct of the same name, so the test body has
// to write ::Naming for the result.
class Naming : public testing::TestWithParam<NamingCase> {};

TEST_P(Naming, WorksOutPaths) {
    const NamingCase& c = GetParam();
    ::Naming n = work_out_names(c.args);
    EXPECT_EQ(n.input_path, c.input);
    EXPECT_EQ(n.output_path, c.output);
    EXPECT_EQ(n.variable_name, c.variable);
}

// A dot anywhere in the first argument, even in a directory, keeps ".pcx" from being added: "PIC"
// becomes "PIC.pcx" but "a.b/pic" stays.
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
        NamingCase{{"p.pcx", std::string(100, 'd') + "/abcdefghijk.x"}, "p.pcx",
                   std::string(100, 'd') + "/abcdefgh.85S", "abcdefgh"},
        // Case kept, leading blanks skipped in the naming only, argument 3 as typed.
        NamingCase{{"p.pcx", "  Out", "lower"}, "p.pcx", "Out.85S", "lower"},
        NamingCase{{"p.pcx", "o", ""}, "p.pcx", "o.85S", ""},
        NamingCase{{"p.pcx", "o", "a/b\tc"}, "p.pcx", "o.85S", "a/b\tc"},
        NamingCase{{"PIC", "OUT", "V", "extra"}, "PIC.pcx", "OUT.85S", "V"}));

TEST(PathSplit, Parts) {
    // The dot in DIR.X stays with the directory, and the extension is cut to its dot and three
    // characters.
    PathParts p = split_path("  C:\\DIR.X\\NAME.EXTENSION");
    EXPECT_EQ(p.drive, "C:");
    EXPECT_EQ(p.directory, "\\DIR.X\\");
    EXPECT_EQ(p.name, "NAME");
    EXPECT_EQ(p.extension, ".EXT");

    // A final ".." counts as directory, not as an empty name with an extension.
    p = split_path("dir/..");
    EXPECT_EQ(p.directory, "dir/..");
    EXPECT_EQ(p.name, "");
    EXPECT_EQ(p.extension, "");
}

TEST(PathMerge, AddsSeparatorAndDot) {
    // A separator is added after the directory only, none between drive and directory.
    EXPECT_EQ(merge_path({"C:", "CALC", "PIC", "85S"}), "C:CALC/PIC.85S");
    // A separator or dot already there is not doubled.
    EXPECT_EQ(merge_path({"", "a\\", "n", ".e"}), "a\\n.e");
    EXPECT_EQ(merge_path({"", "", "n", ""}), "n");
}

} // namespace

// The real program's command line: usage, options, load failures and their
// exit codes, the missing display.
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <sstream>
#include <string>

#include "app/key_script.h"
#include "pcx_fixture.h"
#include "test_support.h"

namespace {

// Runs the built tintcrop binary as a child process and compares its exit code, standard output
// and standard error with exact expected text. Pictures are made in memory, written to a temporary
// folder that becomes the run's working directory, and named by relative paths, so the messages
// hold no machine-specific path. The codes expected here are 0 for success, 1 for a picture that
// cannot be loaded, 3 for no window or display and 255 for a refused command line. Tests that must
// leave nothing behind also list the folder afterwards. This usage text is matched byte for byte,
// so a change of wording in the program must be repeated here.
const std::string usage_text =
    "TINTCROP v1.2  by the tintcrop developers\n\n"
    "Grabs a portion of a 256-color PCX file and converts it to an 8-greyscale TI-85\n"
    "picture stored in the .85S format.\n\n"
    "Usage: TINTCROP pcxfile [outfile[.85S] [string_name]]\n";

// Fills all w * h pixels with palette index 1, one byte each, so the default 4 by 3 picture has 12
// equal pixels. The result is the whole file in memory; callers may damage it before writing it
// out.
std::vector<std::uint8_t> small_picture(int w = 4, int h = 3) {
    return test::make_pcx(w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w * h), 1),
                          test::pcx_test_palette());
}

// `env` holds NAME=value entries to set for the child, `unset` bare names to remove from its
// environment. Both are taken by value and moved into the options.
test::RunOptions in_dir(const std::filesystem::path& dir, std::vector<std::string> env = {},
                        std::vector<std::string> unset = {}) {
    test::RunOptions o;
    o.cwd = dir;
    o.env = std::move(env);
    o.unset_env = std::move(unset);
    return o;
}

// Says that nothing unexpected is there, not that the kept files still exist: a missing `keep`
// name passes. Just the top level is listed, so a kept folder's contents go unseen.
bool folder_empty_but(const std::filesystem::path& dir, const std::vector<std::string>& keep) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) == keep.end()) return false;
    }
    return true;
}

TEST(Usage, NoArgumentOrQuestionMarkInFirst) {
    // The first positional argument is what counts, wherever it stands: after "--" a lone "?" is
    // first, and in the last case "enter" is the value of --keys, which makes "a?b" first.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"/?"}, {"PIC?.PCX", "OUT", "NAME"}, {"--", "?"}, {"--keys", "enter", "a?b"}}) {
        auto r = test::run_tintcrop(args);
        EXPECT_EQ(r.exit_code, 255) << testing::PrintToString(args);
        EXPECT_EQ(r.out, usage_text) << testing::PrintToString(args);
        EXPECT_EQ(r.err, "tintcrop: for the picture formats and the options, run tintcrop --help\n");
    }
}

TEST(Usage, QuestionMarkElsewhereIsNoRequest) {
    test::TempDir dir;
    // The '?' stands in the output and variable names here, so the run gets as far as opening the
    // picture. "missing" has no '.', hence the ".pcx" in the message.
    auto r = test::run_tintcrop({"missing", "OUT?", "N?"}, in_dir(dir.path()));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Cannot open input file missing.pcx\n");
}

// README and the man page list the key names as --help does, and give each
// option --help lists its place: the generator's check says what is stale.
TEST(Options, ReadmeAndManPageAreCurrent) {
    if (!test::have_program("python3")) GTEST_SKIP() << "python3 is not installed";
    // The argument list carries its own argv[0], so "python3" appears twice: once as the program
    // to start, once as the name it sees. The binary's path goes last, so the check reads the help
    // of the build under test.
    const auto r =
        test::run("python3", {"python3", (test::source_dir() / "tools" / "make_doc_lists.py").string(),
                              "--check", test::tintcrop_binary()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(Options, HelpVersionAndUnknown) {
    auto help = test::run_tintcrop({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // rfind with position 0 can match at the very start alone, which makes it a "starts with"
    // test; the other tests use the same idiom.
    EXPECT_EQ(help.out.rfind(usage_text, 0), 0u);
    EXPECT_NE(help.out.find("--keys"), std::string::npos);
    // The option lines are made from the table's words: every mark filled
    // in, and every line within a terminal's 80 columns.
    EXPECT_EQ(help.out.find('{'), std::string::npos) << help.out;
    // size() counts bytes, so a character outside ASCII would use up more than one of the 80.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;

    auto version = test::run_tintcrop({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_NE(version.out.find("tintcrop 1.2"), std::string::npos);

    // "PIC" would be a usable picture argument, so the unknown option alone causes the refusal,
    // and 255 rather than 1 shows that no load was tried.
    auto unknown = test::run_tintcrop({"--frobnicate", "PIC"});
    EXPECT_EQ(unknown.exit_code, 255);
    EXPECT_EQ(unknown.err, "tintcrop: unknown option --frobnicate\n");
    EXPECT_EQ(unknown.out, usage_text);

    auto missing_value = test::run_tintcrop({"PIC", "--keys"});
    EXPECT_EQ(missing_value.exit_code, 255);
    EXPECT_EQ(missing_value.err, "tintcrop: option --keys needs a value\n");
}

TEST(Options, AfterDoubleDashEverythingIsPositional) {
    test::TempDir dir;
    // Without the "--" this would print the help and exit 0. As a file name "--help" has no '.',
    // so it gains ".pcx" like other names.
    auto r = test::run_tintcrop({"--", "--help"}, in_dir(dir.path()));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Cannot open input file --help.pcx\n");
}

TEST(KeyScript, MalformedScriptsAreRefusedWithWhere) {
    // Taken from the program's own list, so that adding or renaming a key does not break the
    // expected messages below.
    const std::string keys = key_name_list();
    // Steps are separated by spaces and counted from 1, a lone "." being a step too: in ". up+f2"
    // the bad one is step 2. The message quotes the whole step but names just the faulty key,
    // which for "up+" is the empty text after the plus.
    struct Case {
        std::string script, message;
    } cases[] = {
        {"left*0", "tintcrop: bad key script at step 1 \"left*0\": the count must be from 1 to 2147483647\n"},
        {"enter left*x",
         "tintcrop: bad key script at step 2 \"left*x\": the count after '*' must be a number\n"},
        {". up+f2",
         "tintcrop: bad key script at step 2 \"up+f2\": unknown key \"f2\" (keys: " + keys + ", or .)\n"},
        {"left*", "tintcrop: bad key script at step 1 \"left*\": the count after '*' must be a number\n"},
        {"up+", "tintcrop: bad key script at step 1 \"up+\": unknown key \"\" (keys: " + keys + ", or .)\n"},
    };
    for (const auto& c : cases) {
        // No picture is made for "PIC": a bad script must be refused with 255 before a failed load
        // could end the run with 1.
        auto r = test::run_tintcrop({"--keys", c.script, "PIC"});
        EXPECT_EQ(r.exit_code, 255) << c.script;
        EXPECT_EQ(r.err, c.message);
        EXPECT_EQ(r.out, usage_text);
    }
}

TEST(Load, EveryFailureHasItsMessageAndExitCode) {
    test::TempDir dir;
    auto bad = small_picture();
    bad[1] = 4; // version 4
    test::write_file(dir / "bad.pcx", bad);
    // 256 * 256 is 65536 pixels, exactly 64K, and is already refused, so the largest accepted size
    // lies below that. The 300 by 200 picture of the memory test, 60000 pixels, stays under it.
    test::write_file(dir / "big.pcx", test::make_pcx(256, 256, {}, test::pcx_test_palette()));
    const auto whole = small_picture();
    // A 256-color PCX ends with a marker byte and 256 * 3 palette bytes, 769 in all. Cutting them
    // off leaves a sound header and pixels but no palette.
    test::write_file(dir / "nomarker", std::vector<std::uint8_t>(whole.begin(), whole.end() - 769));
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"CAT"}, "Cannot open input file CAT.pcx\n"},
        {{"bad.pcx", "OUT"}, "Error: bad.pcx is not a valid 256-color PCX file\n"},
        {{"nomarker"}, "Error: nomarker.pcx is not a valid 256-color PCX file\n"},
        {{"big.pcx"}, "Input file too large - max uncompressed size is 64K\n"},
        {{"./"}, "Cannot open input file ./\n"},
    };
    // "nomarker" has no '.', so ".pcx" is appended: give it that name too.
    std::filesystem::rename(dir / "nomarker", dir / "nomarker.pcx");
    // The cases share one folder, so an output left by one run also fails the cases after it.
    for (const auto& c : cases) {
        auto r = test::run_tintcrop(c.args, in_dir(dir.path()));
        EXPECT_EQ(r.exit_code, 1) << c.out;
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(folder_empty_but(dir.path(), {"bad.pcx", "big.pcx", "nomarker.pcx"}));
    }
}

TEST(Load, NoMemoryForThePixels) {
#if defined(__SANITIZE_ADDRESS__) || TINTCROP_HAS_ASAN
    GTEST_SKIP() << "the sanitizer's allocator cannot be preloaded over";
#else
    test::TempDir dir;
    // 300 * 200 at one byte a pixel is 60000, the same number as TINTCROP_FAIL_MALLOC_SIZE below.
    // Change the two together, or the pixel allocation is no longer the one that fails.
    test::write_file(dir / "pic.pcx", small_picture(300, 200));
    auto r = test::run_tintcrop(
        {"--keys", "enter", "pic"},
        in_dir(dir.path(), {"LD_PRELOAD=" FAILMALLOC_PATH, "TINTCROP_FAIL_MALLOC_SIZE=60000"}));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "Insufficient memory to load pic.pcx\n");
    EXPECT_TRUE(folder_empty_but(dir.path(), {"pic.pcx"}));
#endif
}

TEST(Display, NoWindowGivesExitThreeAndPointsToKeys) {
    test::TempDir dir;
    test::write_file(dir / "pic.pcx", small_picture());
    // Naming the x11 driver keeps SDL from choosing another one, and with DISPLAY removed that
    // driver has no server to reach. This takes the path where opening the window fails, not the
    // one where no display is found.
    auto r = test::run_tintcrop({"pic.pcx"},
                                in_dir(dir.path(), {"SDL_VIDEODRIVER=x11"}, {"DISPLAY", "WAYLAND_DISPLAY"}));
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot open a window"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--keys"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    EXPECT_TRUE(folder_empty_but(dir.path(), {"pic.pcx"}));
}

} // namespace

namespace {

// SDL falls back to its invisible offscreen driver when no display answers;
// the program must say so at once instead of waiting for keys in no window.
TEST(Display, NoDisplayAtAllEndsAtOnceWithExitThree) {
    // The second case sets DISPLAY although the options below also list it as removed, so its
    // expected text depends on `env` being applied after `unset_env`.
    struct Case {
        const char* what;
        std::vector<std::string> env;
        const char* says;
    } cases[] = {
        {"nothing set", {}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"an X display with no server", {"DISPLAY=:598"}, "DISPLAY=:598"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        test::write_file(dir / "pic.pcx", small_picture());
        // SDL's X11 and D-Bus client code keeps blocks it cannot give back
        // once unloaded; our own code's leaks are checked by the headless runs.
        std::vector<std::string> env = c.env;
        // The caller's own sanitizer options are kept and the leak setting is added behind a
        // colon: "a=1" becomes "a=1:detect_leaks=0". Unset or empty, no colon is written.
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back("ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") +
                      "detect_leaks=0");
        auto options =
            in_dir(dir.path(), env, {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"});
        // A program that waits for keys nobody can press is stopped after ten seconds and fails
        // here.
        options.timeout_seconds = 10;
        auto r = test::run_tintcrop({"pic.pcx"}, options);
        EXPECT_EQ(r.exit_code, 3);
        EXPECT_EQ(r.out, "");
        // Ours is the last line, whatever a display library printed before it.
        const std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
        // The search for `last` starts at size() - 2 to step over the closing newline: in "x\ny\n"
        // it finds the newline at 1 and leaves "y\n". With a single line it finds none, and npos +
        // 1 wraps to 0, which keeps the whole text.
        EXPECT_EQ(last.rfind("tintcrop: no display", 0), 0u) << r.err;
        EXPECT_NE(last.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(last.find("--keys"), std::string::npos) << r.err;
        EXPECT_EQ(last.find("cannot open a window: cannot open a window"), std::string::npos) << r.err;
        EXPECT_TRUE(folder_empty_but(dir.path(), {"pic.pcx"}));
    }
}

} // namespace

namespace {

// Command lines that cannot be carried out as given are refused before
// anything is written: one line on standard error, exit 255.
TEST(Refusals, ClashingOutputsAndEmptyNames) {
    test::TempDir dir;
    test::write_file(dir / "pic.pcx", small_picture());
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--preview", "P.85S", "pic.pcx", "P.85S"}, "same file"},
        {{"--preview", "./sub/../view.png", "--screenshots", ".", "pic.pcx", "OUT"}, "same file"},
        {{"pic.pcx", "OUT", ""}, "variable name is empty"},
    };
    // The second case spells its preview "./sub/../view.png", a path that resolves only if "sub"
    // exists. It then names the view.png that --screenshots puts in ".".
    std::filesystem::create_directory(dir / "sub");
    for (const Case& c : cases) {
        // With "enter" scripted, a command line that slipped through would write its files at
        // once, and the folder check below would see them.
        std::vector<std::string> args{"--keys", "enter"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = test::run_tintcrop(args, in_dir(dir.path()));
        EXPECT_EQ(r.exit_code, 255) << c.says;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("tintcrop: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(folder_empty_but(dir.path(), {"pic.pcx", "sub"}));
    }
}

// The DOS messages stay as they were on standard output; the reason follows
// on standard error.
TEST(Load, TheReasonFollowsOnStandardError) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "folder.pcx");
    // The extension says PCX, but FF 0A opens a JPEG XL codestream: the reason must come from the
    // contents, not the name.
    test::write_file(dir / "photo.pcx", std::string("\xFF\x0A rest of a JPEG XL file"));
    // Takes the first name the program would suggest, so the command it prints has to move on to
    // "photo-copy-2.png" instead of overwriting this file.
    test::write_file(dir / "photo-copy.png", std::string("an earlier copy"));
    struct Case {
        const char* arg;
        const char* out;
        const char* err;
    } cases[] = {
        {"CAT", "Cannot open input file CAT.pcx\n", "No such file or directory"},
        {"folder.pcx", "Cannot open input file folder.pcx\n", "Is a directory"},
        // Named, with a command that writes a copy beside the ones there are.
        {"photo.pcx", "Error: photo.pcx is not a valid 256-color PCX file\n",
         "a JPEG XL picture, which is not read here. A PNG copy that loads: convert 'photo.pcx[0]' "
         "photo-copy-2.png\n"},
    };
    for (const Case& c : cases) {
        auto r = test::run_tintcrop({c.arg}, in_dir(dir.path()));
        EXPECT_EQ(r.exit_code, 1) << c.arg;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err.rfind("tintcrop: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST(Usage, ShortHelpAndVersion) {
    auto help = test::run_tintcrop({"-h"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out, test::run_tintcrop({"--help"}).out);
    auto version = test::run_tintcrop({"-V"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("tintcrop 1.2", 0), 0u) << version.out;
}

// A browser's "download" (no extension) opens; names the calculator cannot
// type are written with a warning, others without.
TEST(Names, ADownloadOpensAndOddVariableNamesAreWarnedAbout) {
    test::TempDir dir;
    std::filesystem::copy_file(test::source_dir() / "samples" / "chelsea.png", dir / "download");
    // Both odd names are eight bytes long in UTF-8, within the calculator's eight-character limit,
    // so it is their characters and not their length that draw the warning.
    struct Case {
        const char* variable;
        bool warned;
    } cases[] = {{"ROCKET", false}, {"caf\u00e9 \u00fc", true}, {"2024-12-", true}};
    for (const Case& c : cases) {
        auto r = test::run_tintcrop({"--keys", "enter", "download", "OUT", c.variable}, in_dir(dir.path()));
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
        // The comma right after the name shows that it is written as given, neither shortened nor
        // altered, even when a warning follows.
        EXPECT_EQ(r.out.rfind("Wrote ./OUT.85S: variable " + std::string(c.variable) + ",", 0), 0u) << r.out;
        if (c.warned) {
            EXPECT_EQ(
                r.err.rfind("tintcrop: warning: the variable name \"" + std::string(c.variable) + "\"", 0),
                0u)
                << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
    }
}

} // namespace

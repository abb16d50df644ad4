// Hostile and unusual input through the real program: every case ends with
// its message and exit code, writes nothing and leaves nothing behind.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pcx_fixture.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Every entry below `dir` with its size (folders as -1), to compare a folder
// before and after a run.
std::map<std::string, std::intmax_t> listing(const fs::path& dir) {
    std::map<std::string, std::intmax_t> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        std::error_code ec;
        std::intmax_t size = entry.is_regular_file(ec) ? static_cast<std::intmax_t>(entry.file_size(ec)) : -1;
        entries[fs::relative(entry.path(), dir).string()] = size;
    }
    return entries;
}

std::vector<std::uint8_t> small_picture() {
    return test::make_pcx(8, 4, std::vector<std::uint8_t>(32, 3), test::pcx_test_palette());
}

class BadInput : public ::testing::Test {
  protected:
    test::TempDir dir;

    // With `user`, runs as that user with its own primary group (by number:
    // a group of the user's name need not exist, as with nobody/nogroup).
    test::RunResult run_here(const std::vector<std::string>& args, const std::string& user = "") {
        test::RunOptions options;
        options.cwd = dir.path();
        options.timeout_seconds = 20;
        if (user.empty()) return test::run_tintcrop(args, options);
        const passwd* account = getpwnam(user.c_str());
        if (!account) return {};
        std::vector<std::string> full{"setpriv",
                                      "--reuid=" + std::to_string(account->pw_uid),
                                      "--regid=" + std::to_string(account->pw_gid),
                                      "--clear-groups",
                                      "--",
                                      test::tintcrop_binary()};
        full.insert(full.end(), args.begin(), args.end());
        return test::run("setpriv", full, options);
    }

    // Runs with the key script "enter" and expects a refusal that changes nothing.
    void expect_refused(const std::vector<std::string>& args, int code, const std::string& out,
                        const std::string& user = "") {
        auto before = listing(dir.path());
        std::vector<std::string> full{"--keys", "enter"};
        full.insert(full.end(), args.begin(), args.end());
        auto r = run_here(full, user);
        EXPECT_EQ(r.exit_code, code) << out;
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(listing(dir.path()), before) << out;
    }
};

TEST_F(BadInput, InputsThatAreNotRegularFilesCannotBeOpened) {
    fs::create_directory(dir / "folder.pcx");
    ASSERT_EQ(mkfifo((dir / "pipe.pcx").c_str(), 0644), 0);
    // A FIFO with no writer would block an ordinary open forever; the run's
    // timeout turns a hang into a failed exit code here.
    expect_refused({"folder.pcx", "OUT"}, 1, "Cannot open input file folder.pcx\n");
    expect_refused({"pipe.pcx", "OUT"}, 1, "Cannot open input file pipe.pcx\n");
    expect_refused({"folder", "OUT"}, 1, "Cannot open input file folder.pcx\n");
}

TEST_F(BadInput, UnreadableFileCannotBeOpened) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    if (!getpwnam("nobody") || !test::have_program("setpriv"))
        GTEST_SKIP() << "needs user nobody and setpriv";
    test::write_file(dir / "secret.pcx", small_picture());
    fs::permissions(dir / "secret.pcx", fs::perms::owner_read | fs::perms::owner_write);
    // nobody may not write the folder either, so a stray output would fail loudly.
    expect_refused({"secret.pcx", "OUT"}, 1, "Cannot open input file secret.pcx\n", "nobody");
}

TEST_F(BadInput, TruncatedOrPartialFilesAreNotPictures) {
    auto header = test::pcx_header(test::pcx_fields(8, 4));
    auto palette_only = test::pcx_palette_block(test::pcx_test_palette());
    ASSERT_EQ(palette_only.size(), 769u);
    auto picture = small_picture();
    // A copy of the range, not resize(): g++ 12 with the sanitizers warns on a
    // shrinking resize (a false stringop-overflow), and warnings are errors.
    std::vector<std::uint8_t> no_palette(picture.begin(), picture.end() - 769);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty.pcx", {}},
        {"header.pcx", header},
        {"palette.pcx", palette_only},
        {"eleven.pcx", std::vector<std::uint8_t>(header.begin(), header.begin() + 11)},
        {"data.pcx", no_palette},
    };
    for (const auto& c : cases) test::write_file(dir / c.name, c.bytes);
    for (const auto& c : cases)
        expect_refused({c.name, "OUT"}, 1,
                       std::string("Error: ") + c.name + " is not a valid 256-color PCX file\n");
}

// The variable name is written unchanged, whatever its bytes, cut to 8; it
// never becomes part of a path.
TEST_F(BadInput, VariableNamesAreStoredAsTheirBytes) {
    test::write_file(dir / "in.pcx", small_picture());
    struct Case {
        std::string arg;
        std::string stored;
    } cases[] = {
        {"\xe9\xff\x80", "\xe9\xff\x80"}, {"a\tb\x01\x1b[2J", "a\tb\x01\x1b[2J"},
        {"../../x/y", "../../x/"},        {"a\\b:c", "a\\b:c"},
        {"ABCDEFGHIJKL", "ABCDEFGH"},
    };
    for (const auto& c : cases) {
        auto r = run_here({"--keys", "enter", "in.pcx", "OUT.85S", c.arg});
        ASSERT_EQ(r.exit_code, 0) << c.arg << "\n" << r.out << r.err;
        auto file = test::read_file(dir / "OUT.85S");
        const std::size_t n = c.stored.size();
        ASSERT_EQ(file.size(), 3141 + n) << c.arg;
        EXPECT_EQ(file[60], n) << c.arg;
        EXPECT_EQ(std::string(file.begin() + 61, file.begin() + 61 + static_cast<long>(n)), c.stored);
        fs::remove(dir / "OUT.85S");
        EXPECT_EQ(listing(dir.path()).size(), 1u) << "stray file after name " << c.arg;
    }
}

// The anchor is not clamped: pans long enough to carry it past the 16-bit
// range, at both zoom limits, must still draw and capture cleanly (the
// sanitizer build checks the arithmetic on the way).
TEST_F(BadInput, PansPastTheSixteenBitRange) {
    test::write_file(dir / "in.pcx", small_picture());
    for (const char* script : {"left*7000 up*7000 enter", "pagedown*80 right*7000 down*7000 enter",
                               "pageup*60 left*13200 up*13200 enter"}) {
        auto r = run_here({"--keys", script, "in.pcx", "OUT.85S", "N"});
        EXPECT_EQ(r.exit_code, 0) << script << "\n" << r.out << r.err;
        EXPECT_EQ(fs::file_size(dir / "OUT.85S"), 3142u) << script;
        fs::remove(dir / "OUT.85S");
    }
}

TEST_F(BadInput, OutputThatIsAFolderCannotBeOpened) {
    test::write_file(dir / "in.pcx", small_picture());
    fs::create_directory(dir / "taken.85S");
    test::write_file(dir / "taken.85S" / "keep", std::string("x"));
    expect_refused({"in.pcx", "taken.85S"}, 4, "Error: Cannot open taken.85S for output.\n");
    expect_refused({"in.pcx", "taken"}, 4, "Error: Cannot open taken.85S for output.\n");
}

// An output path of 4,000 characters: its directory is kept whole, never
// cut into another path, so the open fails and says which path it was. (A
// long name part is cut to 8 characters by the naming rules instead.)
TEST_F(BadInput, OverlongOutputPathIsRefusedWhole) {
    test::write_file(dir / "in.pcx", small_picture());
    const std::string long_dir(3990, 'd');
    expect_refused({"in.pcx", long_dir + "/OUT"}, 4,
                   "Error: Cannot open " + long_dir + "/OUT.85S for output.\n");
    const std::string deep = "x/" + std::string(250, 'y') + "/" + std::string(250, 'z');
    std::string many;
    while (many.size() < 4000) many += deep + "/";
    expect_refused({"in.pcx", many}, 4, "Error: Cannot open " + many + "in.85S for output.\n");
}

} // namespace

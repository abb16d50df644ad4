// A batch over a folder of real pictures as a user has them: the names it
// gives, what it says, the previews and contact sheet it draws, a rerun that
// resumes, and the signals that nohup and a shell leave ignored.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "calcfile/ti85_read.h"
#include "image/encode/png_encode.h"
#include "outputs/contact_sheet.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

fs::path sample(const char* name) { return test::source_dir() / "samples" / name; }

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

bool sh(const std::string& command) {
    return test::run("/bin/sh", {"/bin/sh", "-c", command}).exit_code == 0;
}

// Phone names across formats (ImageMagick writes the JPEG and GIF), a
// numbered run, a space, accents, control characters and an empty file.
// Each with the name it must get.
struct Photo {
    std::string file, name;
};
const std::vector<Photo>& phone_folder() {
    static const std::vector<Photo> photos = {
        {"2024-12-25.png", "P2024122"},  {"Caf\u00e9 \u00e9t\u00e9.png", "Cafeete"},
        {"Holiday pic.jpg", "Holidayp"}, {"IMG_0001.jpg", "IMG0001"},
        {"IMG_0001.png", "IMG0001B"},    {"IMG_0002.gif", "IMG0002"},
        {"IMG_0003.jpg", "IMG0003"},     {"bad\x1b[31m\nname.png", "bad31mna"},
        {"empty.jpg", "empty"},
    };
    return photos;
}

void make_phone_folder(const fs::path& dir) {
    fs::create_directories(dir);
    const std::string cat = sample("chelsea.png").string(), cup = sample("coffee.png").string();
    for (const Photo& photo : phone_folder()) {
        const fs::path path = dir / photo.file;
        if (photo.file == "empty.jpg") {
            test::write_file(path, std::string());
        } else if (photo.file.ends_with(".png")) {
            fs::copy_file(photo.file == "IMG_0001.png" ? cup : cat, path);
        } else {
            ASSERT_TRUE(sh("convert '" + cup + "' -resize 50% '" + path.string() + "'")) << photo.file;
        }
    }
}

struct Spawned {
    int exit_code = -1;
    std::string out;
};

// The program under `wrapper` (nohup, env ...), in a process group of its
// own; once it reports its first written picture, `signal_number` goes to
// the group or to the program alone.
Spawned run_and_signal(const std::vector<std::string>& wrapper, const std::vector<std::string>& args,
                       int signal_number, bool to_group) {
    std::vector<std::string> all = wrapper;
    all.push_back(test::tintcrop_binary());
    all.insert(all.end(), args.begin(), args.end());
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    close(out[1]);
    Spawned result;
    char buffer[4096];
    for (ssize_t n;
         result.out.find("Wrote ") == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<std::size_t>(n));
    kill(to_group ? -pid : pid, signal_number);
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        result.out.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace

TEST(BatchFolder, NamesStayWithTheirPhotosOneLineEach) {
    if (!test::have_program("convert")) GTEST_SKIP() << "needs ImageMagick";
    test::TempDir dir;
    make_phone_folder(dir / "photos");
    fs::create_directory(dir / "out");
    const test::RunResult run =
        test::run_tintcrop({"--batch", (dir / "out").string(), (dir / "photos").string()});
    EXPECT_EQ(run.exit_code, 1) << run.err; // the empty file
    // No byte that moves the terminal's cursor or colours it, on either stream.
    for (const std::string* text : {&run.out, &run.err})
        EXPECT_EQ(
            std::count_if(text->begin(), text->end(), [](char c) { return c != '\n' && c >= 0 && c < 0x20; }),
            0)
            << *text;
    const std::vector<std::string> said = lines(run.out);
    const std::size_t count = phone_folder().size();
    // The names first, a line each; then a line per picture; then the summary.
    ASSERT_EQ(said.size(), 2 * count + 1) << run.out;
    EXPECT_EQ(said.back(), "8 written, 1 failed");
    std::map<std::string, std::string> named; // what each line calls the file
    for (std::size_t i = 0; i < count; ++i) {
        const Photo& photo = phone_folder()[i];
        SCOPED_TRACE(photo.file);
        const std::size_t arrow = said[i].rfind(" -> ");
        ASSERT_NE(arrow, std::string::npos) << said[i];
        EXPECT_EQ(said[i].substr(arrow + 4), photo.name);
        if (photo.file == "empty.jpg") {
            EXPECT_FALSE(fs::exists(dir / "out" / (photo.name + ".85S")));
            continue;
        }
        Ti85Picture picture;
        ASSERT_EQ(read_85s_file((dir / "out" / (photo.name + ".85S")).string(), picture).status,
                  Ti85ReadStatus::ok);
        EXPECT_EQ(picture.variable_name, photo.name);
    }
    EXPECT_EQ(said[7].substr(0, said[7].rfind(" -> ")),
              "'" + (dir / "photos").string() + "/bad'$'\\033''[31m'$'\\n''name.png'");
    // The empty file is told, with its reason.
    EXPECT_NE(run.err.find("/photos/empty.jpg: an empty file\n"), std::string::npos) << run.err;

    // A picture that comes into the folder later, sorting first, and one that
    // clashes: every name given before stays.
    fs::copy_file(sample("coffee.png"), dir / "photos" / "IMG_0000.png");
    fs::copy_file(sample("coffee.png"), dir / "photos" / "IMG_0002.png");
    fs::create_directory(dir / "out2");
    const test::RunResult more =
        test::run_tintcrop({"--batch", (dir / "out2").string(), (dir / "photos").string()});
    const std::string listed = more.out;
    for (const Photo& photo : phone_folder())
        if (photo.file.find('\n') == std::string::npos) {
            EXPECT_NE(listed.find("/" + photo.file + " -> " + photo.name + "\n"), std::string::npos)
                << photo.file;
        }
    EXPECT_NE(listed.find("/IMG_0000.png -> IMG0000\n"), std::string::npos) << listed;
    EXPECT_NE(listed.find("/IMG_0002.png -> IMG0002B\n"), std::string::npos) << listed;

    // --names as-is keeps the single run's rule: cut to 8, numbered endings.
    fs::create_directory(dir / "out3");
    const test::RunResult as_is = test::run_tintcrop(
        {"--batch", (dir / "out3").string(), "--names", "as-is", (dir / "photos").string()});
    EXPECT_NE(as_is.out.find("/IMG_0001.png -> IMG_0002\n"), std::string::npos) << as_is.out;
    EXPECT_NE(as_is.out.find("/Holiday pic.jpg -> Holiday \n"), std::string::npos) << as_is.out;
}

// Resuming: a rerun with --no-clobber keeps what is there and exits 0; a
// single run that finds its output keeps exit 4.
TEST(BatchFolder, ARerunWithNoClobberKeepsWhatIsDone) {
    test::TempDir dir;
    fs::create_directories(dir / "in");
    fs::create_directory(dir / "out");
    for (const char* name : {"a.png", "b.png", "c.png"})
        fs::copy_file(sample("chelsea.png"), dir / "in" / name);
    const std::string out = (dir / "out").string(), in = (dir / "in").string();
    ASSERT_EQ(test::run_tintcrop({"--batch", out, (dir / "in" / "a.png").string()}).exit_code, 0);
    const std::vector<std::uint8_t> first = test::read_file(dir / "out" / "a.85S");
    const test::RunResult resumed = test::run_tintcrop({"--batch", out, "--no-clobber", in});
    EXPECT_EQ(resumed.exit_code, 0) << resumed.err;
    EXPECT_EQ(resumed.err, "");
    EXPECT_NE(resumed.out.find("Kept " + out + "/a.85S from " + in +
                               "/a.png: it exists, and --no-clobber keeps it\n"),
              std::string::npos)
        << resumed.out;
    EXPECT_EQ(lines(resumed.out).back(), "2 written, 0 failed, 1 kept");
    EXPECT_EQ(test::read_file(dir / "out" / "a.85S"), first);
    const test::RunResult finished = test::run_tintcrop({"--batch", out, "--no-clobber", in});
    EXPECT_EQ(finished.exit_code, 0);
    EXPECT_EQ(lines(finished.out).back(), "0 written, 0 failed, 3 kept");
    const test::RunResult single = test::run_tintcrop(
        {"--keys", "enter", "--no-clobber", (dir / "in" / "a.png").string(), out + "/a.85S"});
    EXPECT_EQ(single.exit_code, 4);
}

// A batch of PCX files alone keeps the DOS greys on its contact sheet too.
TEST(BatchFolder, ContactSheetOfPcxFilesIsInTheDosGreys) {
    test::TempDir dir;
    fs::create_directories(dir / "in");
    fs::create_directory(dir / "out");
    fs::copy_file(sample("logo.pcx"), dir / "in" / "logo.pcx");
    fs::copy_file(sample("rose.pcx"), dir / "in" / "rose.pcx");
    const std::string sheet = (dir / "sheet.png").string();
    const test::RunResult run = test::run_tintcrop(
        {"--batch", (dir / "out").string(), "--contact-sheet", sheet, (dir / "in").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    int w = 0, h = 0;
    const std::vector<std::uint8_t> cells = test::read_png(sheet, 3, w, h);
    ASSERT_EQ(w, 2 * sheet_cell_width);
    for (int n = 0; n < 2; ++n)
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 128; ++c) {
                const std::uint8_t* p = &cells[(static_cast<std::size_t>(sheet_margin + r) * w +
                                                n * sheet_cell_width + sheet_margin + c) *
                                               3];
                ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << n << " " << r << "," << c;
            }
}

// Previews and the contact sheet are the drawing --show --preview makes of
// each written file, in the look asked (--tone lcd: the LCD's colours), or
// without one in each picture's own: the LCD's for a photo, the DOS greys
// for a PCX file; the sheet, in one look, takes the photos'.
TEST(BatchFolder, PreviewsAndTheContactSheetAreWhatShowDraws) {
    const std::vector<std::vector<std::string>> looks = {
        {}, {"--tone", "lcd"}, {"--look", "lcd"}, {"--tone", "classic"}};
    for (const auto& look : looks) {
        SCOPED_TRACE(::testing::PrintToString(look));
        test::TempDir dir;
        fs::create_directories(dir / "in");
        fs::create_directory(dir / "out");
        fs::create_directory(dir / "prev");
        const std::vector<std::string> names = {"cat", "cup", "logo", "rose", "rose2"};
        fs::copy_file(sample("chelsea.png"), dir / "in" / "cat.png");
        fs::copy_file(sample("coffee.png"), dir / "in" / "cup.png");
        fs::copy_file(sample("logo.pcx"), dir / "in" / "logo.pcx");
        fs::copy_file(sample("rose.pcx"), dir / "in" / "rose.pcx");
        fs::copy_file(sample("rose.pcx"), dir / "in" / "rose2.pcx");
        const std::string sheet = (dir / "sheet.png").string();
        std::vector<std::string> args{"--batch",         (dir / "out").string(),
                                      "--preview",       (dir / "prev").string(),
                                      "--contact-sheet", sheet};
        args.insert(args.end(), look.begin(), look.end());
        args.push_back((dir / "in").string());
        const test::RunResult run = test::run_tintcrop(args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_NE(run.out.find("Wrote the contact sheet " + sheet + ": 5 pictures\n"), std::string::npos);
        const bool sheet_lcd = look.empty() || look[1] == "lcd";
        int sheet_w = 0, sheet_h = 0;
        const std::vector<std::uint8_t> cells = test::read_png(sheet, 3, sheet_w, sheet_h);
        ASSERT_EQ(sheet_w, sheet_columns * sheet_cell_width);
        ASSERT_EQ(sheet_h, 2 * sheet_cell_height);
        for (std::size_t n = 0; n < names.size(); ++n) {
            SCOPED_TRACE(names[n]);
            auto shown_in = [&](bool lcd) {
                const std::string shown = (dir / (names[n] + "-show.png")).string();
                std::vector<std::string> show{"--show", (dir / "out" / (names[n] + ".85S")).string(),
                                              "--preview", shown};
                if (lcd) show.insert(show.end(), {"--look", "lcd"});
                EXPECT_EQ(test::run_tintcrop(show).exit_code, 0);
                int w = 0, h = 0;
                std::vector<std::uint8_t> png = test::read_png(shown, 3, w, h);
                EXPECT_EQ(png.size(), 128u * 64 * 3);
                // In the LCD look no pixel is grey.
                EXPECT_EQ(lcd, png[0] != png[1] || png[1] != png[2]);
                return png;
            };
            const bool photo = n < 2;
            const bool lcd = look.empty() ? photo : look[1] == "lcd";
            int w = 0, h = 0;
            EXPECT_EQ(test::read_png(dir / "prev" / (names[n] + ".png"), 3, w, h), shown_in(lcd));
            const std::vector<std::uint8_t> want = shown_in(sheet_lcd);
            ASSERT_EQ(want.size(), 128u * 64 * 3);
            const int left = static_cast<int>(n % sheet_columns) * sheet_cell_width + sheet_margin;
            const int top = static_cast<int>(n / sheet_columns) * sheet_cell_height + sheet_margin;
            std::size_t differ = 0;
            for (int r = 0; r < 64; ++r)
                for (int c = 0; c < 128 * 3; ++c)
                    differ += cells[(static_cast<std::size_t>(top + r) * sheet_w + left) * 3 + c] !=
                              want[static_cast<std::size_t>(r) * 128 * 3 + c];
            EXPECT_EQ(differ, 0u);
        }
    }
}

// nohup's SIGHUP and a shell's SIGINT for a background job stay ignored; a
// signal that was not ignored ends the batch with 2.
TEST(BatchFolder, SignalsInheritedAsIgnoredStayIgnored) {
    struct Case {
        const char* what;
        std::vector<std::string> wrapper;
        int signal_number;
        bool to_group;
        int exit_code;
    };
    std::vector<Case> cases = {{"nohup, SIGHUP to the batch", {"nohup"}, SIGHUP, false, 0},
                               {"nohup, SIGHUP to the group", {"nohup"}, SIGHUP, true, 0},
                               {"SIGHUP, not ignored", {}, SIGHUP, false, 2}};
    if (test::run("env", {"env", "--ignore-signal=INT", "true"}).exit_code == 0)
        cases.push_back({"env --ignore-signal=INT, SIGINT to the group",
                         {"env", "--ignore-signal=INT"},
                         SIGINT,
                         true,
                         0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        fs::create_directory(dir / "out");
        fs::create_directory(dir / "in");
        for (int n = 0; n < 12; ++n)
            fs::copy_file(sample("coffee.png"), dir / "in" / ("p" + std::to_string(n) + ".png"));
        const Spawned run = run_and_signal(
            c.wrapper, {"--batch", (dir / "out").string(), "--jobs", "2", (dir / "in").string()},
            c.signal_number, c.to_group);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
        if (c.exit_code == 0) {
            EXPECT_EQ(lines(run.out).back(), "12 written, 0 failed");
        }
    }
}

// What a picture that is no file says, each its own reason.
TEST(BatchFolder, AFolderALinkLoopAndAMissingFileSayWhy) {
    test::TempDir dir;
    fs::create_directory(dir / "adir");
    fs::create_symlink("loop", dir / "loop");
    const std::pair<const char*, const char*> cases[] = {{"adir", "Is a directory"},
                                                         {"loop", "Too many levels of symbolic links"},
                                                         {"gone", "No such file or directory"}};
    for (const auto& [name, reason] : cases) {
        const std::string path = (dir / name).string();
        const test::RunResult run = test::run_tintcrop({"--keys", "enter", path, (dir / "x.85S").string()});
        EXPECT_EQ(run.exit_code, 1) << name;
        const std::string opened = std::string(name) == "gone" ? path + ".pcx" : path;
        EXPECT_EQ(run.out, "Cannot open input file " + opened + "\n");
        EXPECT_EQ(run.err, "tintcrop: " + opened + ": " + reason + "\n");
    }
    // In a folder, each is skipped with its reason, and counted.
    fs::create_directory(dir / "in");
    fs::create_directory(dir / "out");
    fs::create_symlink("loop", dir / "in" / "loop");
    fs::create_symlink("gone", dir / "in" / "dangling");
    fs::copy_file(sample("rose.pcx"), dir / "in" / "rose.pcx");
    const std::string in = (dir / "in").string();
    const test::RunResult batch = test::run_tintcrop({"--batch", (dir / "out").string(), in});
    EXPECT_EQ(batch.exit_code, 0);
    EXPECT_EQ(batch.err, "tintcrop: " + in + "/dangling: skipped, No such file or directory\ntintcrop: " +
                             in + "/loop: skipped, Too many levels of symbolic links\n");
    EXPECT_EQ(lines(batch.out).back(), "1 written, 0 failed, 2 skipped");
}

// A quit while a large picture is still loading ends a single run as Esc
// does (exit 2, nothing written), not by the signal's default death.
TEST(SingleRun, AQuitWhileThePictureLoadsEndsWithTwo) {
    test::TempDir dir;
    const int w = 12000, h = 4000;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % w * 255 / w);
    const Result<std::vector<std::uint8_t>> png = encode_png(w, h, 1, pixels.data());
    ASSERT_TRUE(png) << png.reason;
    test::write_file(dir / "big.png", png.value);
    const std::string bin = test::tintcrop_binary(), in = (dir / "big.png").string(),
                      out = (dir / "big.85S").string();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(bin.c_str(), bin.c_str(), "--keys", "enter", in.c_str(), out.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(300 * 1000);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_FALSE(fs::exists(out));
}

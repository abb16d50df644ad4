// The one-line explanation after a load failure, over real files: made by
// ImageMagick and netpbm where they are the writers users have, by the
// fixture where a field must be wrong on purpose. Each file's status comes
// from load_pcx itself, so the explanation is checked against the loader.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "image/pcx.h"
#include "pcx_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Loads the file as a caller would and keeps only the status; the image and palette are scratch.
// The tests compare this status with the expected one before they ask for its explanation, so the
// text is never checked for a status the loader does not give.
LoadStatus load_status(const fs::path& path) {
    Image image;
    Palette palette{};
    return load_pcx(image, path.c_str(), palette_read, palette);
}

// The valid file the tests start from: 4 x 3 pixels, all index 7, with a palette. The last test
// relies on this size for its "4 x 3 picture (12 bytes)".
std::vector<std::uint8_t> small_pcx() {
    return test::make_pcx(4, 3, std::vector<std::uint8_t>(12, 7), test::pcx_test_palette());
}

// Builds a file whose header says what `fields` says, followed by 64 zero bytes and a proper
// palette block. The 64 bytes do not follow the picture's size, even for 640 x 480, so such a file
// suits only cases the loader turns down for its header.
std::vector<std::uint8_t> with_fields(const test::PcxFields& fields) {
    auto bytes = test::pcx_header(fields);
    const auto palette = test::pcx_palette_block(test::pcx_test_palette());
    bytes.insert(bytes.end(), 64, 0);
    bytes.insert(bytes.end(), palette.begin(), palette.end());
    return bytes;
}

// Runs a shell command in `cwd` and tells whether it exited with 0. The shell's path appears twice
// because the argument list includes argv[0].
bool sh(const std::string& command, const fs::path& cwd) {
    test::RunOptions options;
    options.cwd = cwd;
    return test::run("/bin/sh", {"/bin/sh", "-c", command}, options).exit_code == 0;
}

// Where the explanation ends and the command begins. Everything after this text is run as a shell
// command further down, so nothing may follow the command in the message.
const char* const hint = ". A copy that loads: ";

struct Case {
    const char* name;
    std::function<void(const fs::path&)> make; // writes the file at the path
    LoadStatus status;
    std::string text;     // what the explanation starts with
    bool with_hint;
};

TEST(LoadFailureText, SaysWhatWasFoundAndHowToMakeAFileThatLoads) {
    // The bytes are captured by value because the writer runs later, in the loop, when the vector
    // passed here is gone.
    auto bytes = [](std::vector<std::uint8_t> b) { return [b](const fs::path& p) { test::write_file(p, b); }; };
    auto text = [](std::string t) { return [t](const fs::path& p) { test::write_file(p, t); }; };
    // Starts from valid 4 x 3 fields and lets `change` spoil some, so the refusal comes from those
    // alone.
    auto fields = [&](auto change) {
        test::PcxFields f = test::pcx_fields(4, 3);
        change(f);
        return bytes(with_fields(f));
    };
    // The palette block is one marker byte, 12, and 256 x 3 colour bytes, 769 in all, so this
    // index is the marker. Zeroing it leaves the colours in place but the block unrecognised.
    auto no_palette = small_pcx();
    no_palette[no_palette.size() - 769] = 0;
    const Case cases[] = {
        {"missing.pcx", [](const fs::path&) {}, load_cannot_open, std::strerror(ENOENT), false},
        {"folder.pcx", [](const fs::path& p) { fs::create_directory(p); }, load_cannot_open, std::strerror(EISDIR), false},
        {"pipe.pcx", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, load_cannot_open,
         "a named pipe, not a file", false},
        {"empty.pcx", text(""), load_not_pcx, "an empty file", false},
        {"words.pcx", text("hello"), load_not_pcx, "not a PCX file (it starts with the byte 0x68, not 0x0A)", false},
        {"short.pcx", bytes({0x0A, 5, 1, 8, 0}), load_not_pcx, "a PCX file cut short inside its header (5 bytes)", false},
        {"version.pcx", fields([](auto& f) { f.version = 3; }), load_not_pcx, "version 3", true},
        {"raw.pcx", fields([](auto& f) { f.encoding = 0; }), load_not_pcx, "not run-length coded", true},
        {"several.pcx", fields([](auto& f) { f.version = 2; f.bpp = 4; }), load_not_pcx,
         "version 2, 4 bits per pixel (16 colours)", true},
        {"nopalette.pcx", bytes(no_palette), load_not_pcx,
         "no 256-colour palette at the end (the byte 769 bytes before the end is 0, not 12)", true},
        {"tooshort.pcx", bytes(test::pcx_header(test::pcx_fields(4, 3))), load_not_pcx,
         "no 256-colour palette at the end. ", true},
        {"big.pcx", bytes(with_fields(test::pcx_fields(640, 480))), load_too_large,
         "640 x 480 = 307,200 pixels; at most 65,535", true},
        {"calc.85S", text("**TI85**\x1a\x0c"), load_not_pcx, "a TI-85 calculator file, not a picture", false},
    };
    // One folder serves all the cases, so their names must differ.
    test::TempDir dir;
    for (const Case& c : cases) {
        const fs::path path = dir / c.name;
        c.make(path);
        // Opening a named pipe for plain reading waits for a writer, and the pipe case has none: a
        // loader that opened it that way would hang here.
        ASSERT_EQ(load_status(path), c.status) << c.name;
        const std::string got = describe_load_failure(c.status, path.string());
        EXPECT_TRUE(got.starts_with(c.text)) << c.name << ": " << got;
        // Checked both ways: files for which no command is expected must not get one.
        EXPECT_EQ(got.find(hint) != std::string::npos, c.with_hint) << c.name << ": " << got;
        EXPECT_EQ(got.find('\n'), std::string::npos) << c.name;
    }
}

// Files as other programs write them; the hint must then make a copy that
// loads, run as printed, through the shell, with a name that needs quoting.
TEST(LoadFailureText, OtherWritersFilesAndTheHintRunAsPrinted) {
    for (const char* tool : {"convert", "ppmtopcx", "pnmquant"})
        if (!test::have_program(tool)) GTEST_SKIP() << "needs ImageMagick and netpbm (" << tool << ")";
    struct Made {
        const char* name;
        const char* command; // writes OUT
        LoadStatus status;
        const char* text;
    };
    const Made made[] = {
        {"p.png", "convert -size 20x10 gradient: OUT", load_not_pcx, "a PNG file"},
        {"p.jpg", "convert -size 20x10 plasma:fractal OUT", load_not_pcx, "a JPEG file"},
        {"p.gif", "convert -size 20x10 plasma:fractal OUT", load_not_pcx, "a GIF file"},
        {"p.bmp", "convert -size 20x10 plasma:fractal OUT", load_not_pcx, "a BMP file"},
        {"p.tif", "convert -size 20x10 plasma:fractal OUT", load_not_pcx, "a TIFF file"},
        {"p.webp", "convert -size 20x10 plasma:fractal OUT", load_not_pcx, "a WebP file"},
        {"true.pcx", "convert -size 20x10 gradient:red-blue -type TrueColor OUT", load_not_pcx,
         "3 colour planes (24-bit)"},
        {"grey.pcx", "convert -size 20x10 gradient: -colors 256 -type Palette OUT", load_not_pcx,
         "3 colour planes (24-bit)"},
        {"mono.pcx", "pbmtext hi | ppmtopcx > OUT", load_not_pcx, "1 bit per pixel (2 colours)"},
        {"sixteen.pcx", "convert -size 20x10 plasma:fractal -colors 16 ppm:- | ppmtopcx > OUT", load_not_pcx,
         "1 bit per pixel in 4 colour planes (16 colours)"},
        {"photo.pcx", "convert -size 640x480 gradient:red-blue -type Palette OUT", load_too_large,
         "640 x 480 = 307,200 pixels; at most 65,535"},
    };
    // Flipped before use, so the first file is "my 'pic' p.png", the second "-p.jpg", and so on in
    // turn.
    bool odd = false;
    for (const Made& m : made) {
        test::TempDir dir;
        // Names with a blank and a quote, or that start like an option, in
        // turn; relative, as a user types them.
        odd = !odd;
        {
            const std::string name = (odd ? "my 'pic' " : "-") + std::string(m.name);
            std::string command = m.command;
            // The file is made under a plain name and renamed afterwards, so the test's own
            // command needs no quoting. The extension stays because convert picks the output
            // format by it.
            const std::string made_name = "made" + fs::path(m.name).extension().string();
            command.replace(command.find("OUT"), 3, made_name);
            if (!sh(command, dir.path()) && std::strcmp(m.name, "p.webp") == 0) continue; // no WebP writer
            fs::rename(dir / made_name, dir / name);
            ASSERT_EQ(load_status(dir / name), m.status) << name;

            // The explanation gets a relative name, so the process must stand in the file's folder
            // while it is made. The old folder is put back before any assertion can leave the
            // test.
            const auto cwd = fs::current_path();
            fs::current_path(dir.path());
            const std::string got = describe_load_failure(m.status, name);
            fs::current_path(cwd);
            EXPECT_TRUE(got.starts_with(m.text)) << name << ": " << got;
            const auto at = got.find(hint);
            ASSERT_NE(at, std::string::npos) << got;
            ASSERT_TRUE(sh(got.substr(at + std::strlen(hint)), dir.path())) << got;
            int copies = 0;
            // Counts the .pcx files the command left besides the source, which may be a .pcx
            // itself; each must load.
            for (const auto& e : fs::directory_iterator(dir.path())) {
                const std::string n = e.path().filename().string();
                if (n == name || !n.ends_with(".pcx")) continue;
                ++copies;
                EXPECT_EQ(load_status(e.path()), load_ok) << n << " from " << got;
                fs::remove(e.path());
            }
            EXPECT_EQ(copies, 1) << got;
            fs::remove(dir / name);
        }
    }
}

TEST(LoadFailureText, PermissionDenied) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0 && !nobody) GTEST_SKIP() << "running as root and there is no user nobody";
    test::TempDir dir;
    // Lets nobody pass through the folder, so the refusal comes from the file's own mode.
    fs::permissions(dir.path(), fs::perms(0755));
    const auto path = dir / "locked.pcx";
    test::write_file(path, small_pcx());
    fs::permissions(path, fs::perms::none);
    // Root reads any file; the look happens as nobody in a child.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The group goes first: once the user is no longer root, setgid would be refused. If
        // either fails the child writes nothing, and the comparison at the end fails.
        if (geteuid() == 0 && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)) _exit(1);
        const std::string line = std::to_string(load_status(path)) + " " +
                                 describe_load_failure(load_cannot_open, path.string());
        (void)!write(fds[1], line.data(), line.size());
        // Ends the child without running destructors; otherwise its copy of `dir` would remove the
        // folder the parent still uses.
        _exit(0);
    }
    // While the parent holds a write end open, read never reports the end and the loop below would
    // not finish.
    close(fds[1]);
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    // The whole text must match, so no command may follow the reason here.
    EXPECT_EQ(got, std::to_string(load_cannot_open) + " " + std::strerror(EACCES));
}

TEST(LoadFailureText, NoMemoryAndAFileThatChangedSinceTheLoad) {
    test::TempDir dir;
    const auto path = dir / "ok.pcx";
    test::write_file(path, small_pcx());
    ASSERT_EQ(load_status(path), load_ok);
    EXPECT_EQ(describe_load_failure(load_ok, path.string()), "");
    EXPECT_EQ(describe_load_failure(load_no_memory, path.string()), "no memory for a 4 x 3 picture (12 bytes)");
    // What a good file cannot have caused is not explained away.
    for (const LoadStatus s : {load_cannot_open, load_not_pcx, load_too_large}) {
        // The file still loads, so none of these statuses fits it as it is now; the text must say
        // so instead of naming a cause.
        const std::string got = describe_load_failure(s, path.string());
        EXPECT_NE(got.find("changed"), std::string::npos) << s << ": " << got;
    }
}

} // namespace

// The one-line explanation after a load failure, over real files: made by
// ImageMagick and netpbm where they are the writers users have, by the
// fixture where a field must be wrong on purpose. The status and the reason
// come from one load of the file, so they cannot disagree.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "app/picture_failure.h"
#include "image/decode/decode_picture.h"
#include "image/pcx.h"
#include "pcx_fixture.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The decoded picture is dropped: the tests look at the result alone, which must still hold what
// the explanation needs after the image is gone.
PictureResult load(const fs::path& path) {
    Image image;
    Palette palette{};
    return load_picture(image, palette, path.c_str());
}

// The reason line the program prints, without the path in front.
std::string reason_of(const PictureResult& r, const std::string& path) {
    // Cuts the path and the two characters of ": ". With path a.pcx, "a.pcx: an empty file" loses
    // 5 + 2 characters and leaves "an empty file". A line that does not start with the path comes
    // back whole.
    const std::string line = picture_failure_reason(r, path);
    return line.starts_with(path + ": ") ? line.substr(path.size() + 2) : line;
}

// A sound 4 x 3 file, all of entry 7, for tests that then spoil one thing.
std::vector<std::uint8_t> small_pcx() {
    return test::make_pcx(4, 3, std::vector<std::uint8_t>(12, 7), test::pcx_test_palette());
}

// Builds a file whose header can be wrong on purpose. The 64 zero bytes stand in for pixel data,
// enough for 4 x 3 pixels at one byte each, and the palette block at the end keeps a missing
// palette from being the reason reported.
std::vector<std::uint8_t> with_fields(const test::PcxFields& fields) {
    auto bytes = test::pcx_header(fields);
    const auto palette = test::pcx_palette_block(test::pcx_test_palette());
    bytes.insert(bytes.end(), 64, 0);
    bytes.insert(bytes.end(), palette.begin(), palette.end());
    return bytes;
}

bool sh(const std::string& command, const fs::path& cwd) {
    test::RunOptions options;
    options.cwd = cwd;
    return test::run("/bin/sh", {"/bin/sh", "-c", command}, options).exit_code == 0;
}

// This must match the program's wording letter for letter. Tests find the hint by it and take what
// follows as a shell command.
const char* const hint = ". A PNG copy that loads: ";

// One file that fails to load and what must be said about it. The text is compared as a prefix, so
// a row can leave out the tail of a long reason.
struct Case {
    const char* name;
    std::function<void(const fs::path&)> make; // writes the file at the path
    LoadStatus status;
    std::string text; // what the explanation starts with
    bool with_hint;
};

TEST(LoadFailureText, SaysWhatWasFoundAndHowToMakeAFileThatLoads) {
    // The writers copy their data, because they are called later, in the loop, when the arguments
    // given here are gone.
    auto bytes = [](std::vector<std::uint8_t> b) {
        return [b](const fs::path& p) { test::write_file(p, b); };
    };
    auto text = [](std::string t) { return [t](const fs::path& p) { test::write_file(p, t); }; };
    // Starts from good fields and changes what the row asks for, so the reason can be traced to
    // that change.
    auto fields = [&](auto change) {
        test::PcxFields f = test::pcx_fields(4, 3);
        change(f);
        return bytes(with_fields(f));
    };
    auto no_palette = small_pcx();
    // The palette block is 769 bytes, a marker byte 12 and 256 * 3 colour bytes, so this is the
    // marker. Clearing it leaves the colours in place but no longer recognised.
    no_palette[no_palette.size() - 769] = 0;
    // The hint goes with files known to be pictures. It is absent for a missing file, a folder, a
    // pipe, and bytes that are empty, cut short or of no known picture kind.
    const Case cases[] = {
        {"missing.pcx", [](const fs::path&) {}, LoadStatus::cannot_open, std::strerror(ENOENT), false},
        {"folder.pcx", [](const fs::path& p) { fs::create_directory(p); }, LoadStatus::cannot_open,
         std::strerror(EISDIR), false},
        {"pipe.pcx", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         LoadStatus::cannot_open, "a named pipe, not a file", false},
        {"empty.pcx", text(""), LoadStatus::not_pcx, "an empty file", false},
        {"words.pcx", text("hello"), LoadStatus::not_pcx,
         "not a PCX file (it starts with the byte 0x68, not 0x0A)", false},
        {"short.pcx", bytes({0x0A, 5, 1, 8, 0}), LoadStatus::not_pcx,
         "a PCX file cut short inside its header (5 bytes)", false},
        {"version.pcx", fields([](auto& f) { f.version = 3; }), LoadStatus::not_pcx, "version 3", true},
        {"raw.pcx", fields([](auto& f) { f.encoding = 0; }), LoadStatus::not_pcx, "not run-length coded",
         true},
        {"several.pcx", fields([](auto& f) {
             f.version = 2;
             f.bpp = 4;
         }),
         LoadStatus::not_pcx, "version 2, 4 bits per pixel (16 colours)", true},
        {"nopalette.pcx", bytes(no_palette), LoadStatus::not_pcx,
         "no 256-colour palette at the end (the byte 769 bytes before the end is 0, not 12)", true},
        {"tooshort.pcx", bytes(test::pcx_header(test::pcx_fields(4, 3))), LoadStatus::not_pcx,
         "no 256-colour palette at the end. ", true},
        {"jxl.pcx", bytes({0xFF, 0x0A, 0xFA, 0x7F}), LoadStatus::not_pcx, "a JPEG XL picture", true},
        {"qoi.pcx", text("qoif\0\0\0\1"), LoadStatus::not_pcx, "a QOI picture", true},
        {"gimp.xcf", text("gimp xcf v011"), LoadStatus::not_pcx, "a GIMP XCF picture", true},
        {"icon.ico", bytes({0, 0, 1, 0, 1, 0, 16, 16}), LoadStatus::not_pcx, "an ICO icon", true},
        {"layers.psd", text("8BPS\0\1"), LoadStatus::not_pcx, "a Photoshop PSD picture", true},
        // TGA is known only by the footer of its second version.
        {"tga.pcx",
         text(std::string(30, '\2') + std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18)),
         LoadStatus::not_pcx, "a TGA picture", true},
        {"old.tga", text(std::string(30, '\2')), LoadStatus::not_pcx,
         "not a PCX file (it starts with the byte 0x02", false},
        {"big.pcx", bytes(with_fields(test::pcx_fields(640, 480))), LoadStatus::too_large,
         "640 x 480 = 307,200 pixels; at most 65,535", true},
        {"calc.85S", text("**TI85**\x1a\x0c"), LoadStatus::not_pcx, "a TI-85 calculator file, not a picture",
         false},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        const fs::path path = dir / c.name;
        c.make(path);
        // The named pipe has no writer, so a plain blocking open for reading would hang the test
        // at this call.
        const PictureResult r = load(path);
        // A file that cannot be opened is told by status. For the others the PCX loader's own
        // status counts, and the format is pcx even for a QOI file or plain text.
        if (c.status != LoadStatus::cannot_open) {
            EXPECT_EQ(r.format, PictureFormat::pcx) << c.name;
            EXPECT_EQ(r.pcx_status, c.status) << c.name;
        } else {
            EXPECT_EQ(r.status, PictureStatus::cannot_open) << c.name;
        }
        const std::string got = reason_of(r, path.string());
        EXPECT_TRUE(got.starts_with(c.text)) << c.name << ": " << got;
        EXPECT_EQ(got.find(hint) != std::string::npos, c.with_hint) << c.name << ": " << got;
        EXPECT_EQ(got.find('\n'), std::string::npos) << c.name;
    }
}

// Files as other programs write them; the hint must then make a copy that
// loads, run as printed, through the shell, with a name that needs quoting,
// and never over a file that is there.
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
        {"p.qoi", "convert -size 20x10 plasma:fractal OUT", LoadStatus::not_pcx, "a QOI picture"},
        {"p.psd", "convert -size 20x10 plasma:fractal OUT", LoadStatus::not_pcx, "a Photoshop PSD picture"},
        {"p.ico", "convert -size 20x10 plasma:fractal OUT", LoadStatus::not_pcx, "an ICO icon"},
        {"true.pcx", "convert -size 20x10 gradient:red-blue -type TrueColor OUT", LoadStatus::not_pcx,
         "3 colour planes (24-bit)"},
        {"grey.pcx", "convert -size 20x10 gradient: -colors 256 -type Palette OUT", LoadStatus::not_pcx,
         "3 colour planes (24-bit)"},
        {"mono.pcx", "pbmtext hi | ppmtopcx > OUT", LoadStatus::not_pcx, "1 bit per pixel (2 colours)"},
        {"sixteen.pcx", "convert -size 20x10 plasma:fractal -colors 16 ppm:- | ppmtopcx > OUT",
         LoadStatus::not_pcx, "1 bit per pixel in 4 colour planes (16 colours)"},
        {"photo.pcx", "convert -size 640x480 gradient:red-blue -type Palette OUT", LoadStatus::too_large,
         "640 x 480 = 307,200 pixels; at most 65,535"},
    };
    bool odd = false;
    for (const Made& m : made) {
        test::TempDir dir;
        // Names with a blank and a quote, or that start like an option, in
        // turn; relative, as a user types them.
        odd = !odd;
        {
            // The first file is called my 'pic' p.qoi and the second -p.psd. The leading dash
            // matters because the name is relative: a tool could read it as an option.
            const std::string name = (odd ? "my 'pic' " : "-") + std::string(m.name);
            std::string command = m.command;
            // The tools write under a plain name first, so the commands above need no quoting. The
            // extension is kept because convert picks the format from it.
            const std::string made_name = "made" + fs::path(m.name).extension().string();
            command.replace(command.find("OUT"), 3, made_name);
            if (!sh(command, dir.path()) && std::strcmp(m.name, "p.qoi") == 0) continue; // no QOI writer
            fs::rename(dir / made_name, dir / name);
            // A copy of an earlier try is there: the hint must not write over it.
            const std::string stem = fs::path(name).stem().string();
            test::write_file(dir / (stem + "-copy.png"), std::string("keep"));

            // The folder changes for the whole process, so that names stay relative. It is put
            // back before the checks: an ASSERT that fails returns at once and would leave later
            // tests in the wrong folder.
            const auto cwd = fs::current_path();
            fs::current_path(dir.path());
            const PictureResult r = load(name);
            const std::string got = reason_of(r, name);
            fs::current_path(cwd);
            EXPECT_EQ(r.pcx_status, m.status) << name;
            EXPECT_TRUE(got.starts_with(m.text)) << name << ": " << got;
            const auto at = got.find(hint);
            ASSERT_NE(at, std::string::npos) << got;
            // What follows the marker is run unchanged, so wrong quoting fails here.
            ASSERT_TRUE(sh(got.substr(at + std::strlen(hint)), dir.path())) << got;
            EXPECT_EQ(test::read_file(dir / (stem + "-copy.png")),
                      std::vector<std::uint8_t>({'k', 'e', 'e', 'p'}))
                << got;
            // With -copy.png taken, the hint has to choose the next name: for -p.psd that is
            // -p-copy-2.png.
            const fs::path copy = dir / (stem + "-copy-2.png");
            ASSERT_TRUE(fs::exists(copy)) << got;
            const PictureResult again = load(copy);
            EXPECT_EQ(again.status, PictureStatus::ok) << got;
            EXPECT_EQ(again.format, PictureFormat::png) << got;
        }
    }
}

TEST(LoadFailureText, PermissionDenied) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0 && !nobody) GTEST_SKIP() << "running as root and there is no user nobody";
    test::TempDir dir;
    // The user nobody must be able to pass through the folder, so that the refusal comes from the
    // file's own mode.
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
        // The group goes first: after setuid the process has lost the right to change it. The
        // pointer is not null here, as root without that user skipped above. A failure exits with
        // nothing written, and the comparison at the end then fails.
        if (geteuid() == 0 && (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)) _exit(1);
        const PictureResult r = load(path);
        const std::string line = picture_failure_line(r, path.string()) + reason_of(r, path.string());
        (void)!write(fds[1], line.data(), line.size());
        // Ends the child here; returning into the test runner would run the remaining tests a
        // second time.
        _exit(0);
    }
    // The parent's copy of the write end must go, or read would never see the end and the loop
    // would wait for ever.
    close(fds[1]);
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(got, "Cannot open input file " + path.string() + "\n" + std::strerror(EACCES));
}

// The explanation is made from the bytes that were loaded; bytes that
// cannot have given a status are not explained away.
TEST(LoadFailureText, NoMemoryAndAStatusTheBytesCannotGive) {
    const auto bytes = small_pcx();
    EXPECT_EQ(describe_pcx_failure(LoadStatus::ok, bytes.data(), bytes.size()).reason, "");
    EXPECT_EQ(describe_pcx_failure(LoadStatus::no_memory, bytes.data(), bytes.size()).reason,
              "no memory for a 4 x 3 picture (12 bytes)");
    // The bytes are a sound file, so none of these statuses can be explained from them and the
    // reason must stay empty.
    for (const LoadStatus s : {LoadStatus::cannot_open, LoadStatus::not_pcx, LoadStatus::too_large})
        EXPECT_EQ(describe_pcx_failure(s, bytes.data(), bytes.size()).reason, "") << static_cast<int>(s);
}

} // namespace

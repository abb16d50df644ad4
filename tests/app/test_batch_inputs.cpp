// What a batch reads and where it writes: no output lands on any input of
// the run (an output name that would gets an ending instead, as a duplicate
// does), and a folder's listing takes plain files only, so nothing in it can
// hold the run. Real runs of the program on real files.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "app/batch.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

fs::path sample(const char* name) { return test::source_dir() / "samples" / name; }

test::RunOptions in_dir(const fs::path& dir, int timeout_seconds = 60) {
    test::RunOptions options;
    options.cwd = dir;
    options.timeout_seconds = timeout_seconds;
    return options;
}

// A listening socket at `path`, left in place when this closes it.
void make_socket(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

} // namespace

// Every input keeps its bytes, whether the output would be the same path,
// the same file through a symbolic link or a hard link, or the folder is
// both the input and the output; the names stay the same run after run.
TEST(BatchInputs, NoOutputReplacesAnInputOfTheRun) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::vector<std::string> args;
        std::vector<std::string> inputs; // files that must keep their bytes
        std::string out;
        // Run again: the files of the first run that the listing skips.
        std::string skipped_again = "";
    } cases[] = {
        {"the same stem in the output folder",
         [](const fs::path& d) {
             fs::create_directory(d / "in");
             fs::copy(sample("chelsea.png"), d / "in/a.png");
             fs::copy(sample("rose.pcx"), d / "in/a.85S");
         },
         {"--batch", "in", "--jobs", "1", "in/a.png", "in/a.85S"},
         {"in/a.png", "in/a.85S"},
         "in/a.png -> aB\nin/a.85S -> aC\n"
         "Wrote in/aB.85S from in/a.png: variable aB, 3143 bytes; to repeat: --at 225,150 --zoom 0.28445\n"
         "Wrote in/aC.85S from in/a.85S: variable aC, 3143 bytes; to repeat: --at 35,23 --zoom 1.82858\n"
         "2 written, 0 failed"},
        {"an output name that is a link to another input",
         [](const fs::path& d) {
             fs::create_directory(d / "in2");
             fs::create_directory(d / "out2");
             fs::copy(sample("chelsea.png"), d / "in2/cat.png");
             fs::copy(sample("rose.pcx"), d / "in2/keep.pcx");
             fs::create_symlink("../in2/keep.pcx", d / "out2/cat.85S");
         },
         {"--batch", "out2", "in2/cat.png", "in2/keep.pcx"},
         {"in2/cat.png", "in2/keep.pcx"},
         "in2/cat.png -> catB\nin2/keep.pcx -> keep\n"
         "Wrote out2/catB.85S from in2/cat.png: variable catB, 3145 bytes; to repeat: --at 225,150 --zoom "
         "0.28445\n"
         "Wrote out2/keep.85S from in2/keep.pcx: variable keep, 3145 bytes; to repeat: --at 35,23 --zoom "
         "1.82858\n"
         "2 written, 0 failed"},
        {"an output name that is a hard link to another input",
         [](const fs::path& d) {
             fs::create_directory(d / "in");
             fs::create_directory(d / "out");
             fs::copy(sample("chelsea.png"), d / "in/p.png");
             fs::copy(sample("rose.pcx"), d / "in/q.pcx");
             fs::create_hard_link(d / "in/q.pcx", d / "out/p.85S");
         },
         {"--batch", "out", "in/p.png", "in/q.pcx"},
         {"in/p.png", "in/q.pcx"},
         "in/p.png -> pB\nin/q.pcx -> q\n"
         "Wrote out/pB.85S from in/p.png: variable pB, 3143 bytes; to repeat: --at 225,150 --zoom 0.28445\n"
         "Wrote out/q.85S from in/q.pcx: variable q, 3142 bytes; to repeat: --at 35,23 --zoom 1.82858\n"
         "2 written, 0 failed"},
        {"a folder converted into itself, a .85S-named picture in it",
         [](const fs::path& d) {
             fs::create_directory(d / "bd5");
             fs::copy(sample("rose.pcx"), d / "bd5/zz.85S");
             fs::copy(sample("chelsea.png"), d / "bd5/zz.png");
         },
         {"--batch", "bd5", "bd5"},
         {"bd5/zz.85S", "bd5/zz.png"},
         "bd5/zz.85S -> zzB\nbd5/zz.png -> zzC\n"
         "Wrote bd5/zzB.85S from bd5/zz.85S: variable zzB, 3144 bytes; to repeat: --at 35,23 --zoom 1.82858\n"
         "Wrote bd5/zzC.85S from bd5/zz.png: variable zzC, 3144 bytes; to repeat: --at 225,150 --zoom "
         "0.28445\n"
         "2 written, 0 failed",
         // zzB.85S and zzC.85S hold no picture.
         ", 2 skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        c.make(dir.path());
        std::vector<std::vector<std::uint8_t>> before;
        for (const std::string& input : c.inputs) before.push_back(test::read_file(dir / input));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first run" : "run again");
            const auto r = test::run_tintcrop(c.args, in_dir(dir.path()));
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.out, c.out + (round == 0 ? "" : c.skipped_again) + "\n");
            // Run again, the folder also holds the outputs of the first run.
            if (round == 0) {
                EXPECT_EQ(r.err, "");
            }
            for (std::size_t i = 0; i < c.inputs.size(); ++i)
                EXPECT_EQ(test::read_file(dir / c.inputs[i]), before[i]) << c.inputs[i];
        }
    }
}

TEST(BatchInputs, PlannedNamesPassOverEveryInput) {
    test::TempDir dir;
    fs::copy(sample("rose.pcx"), dir / "b.85S");
    fs::copy(sample("rose.pcx"), dir / "b2.85S");
    const std::string b = (dir / "b.85S").string(), b2 = (dir / "b2.85S").string();
    const std::string png = (dir / "b.png").string();
    const std::vector<BatchPicture> as_is = plan_batch(dir.path().string(), {png, b, b2}, BatchNames::as_is);
    ASSERT_EQ(as_is.size(), 3u);
    // b and b2 are inputs; b3 is the first name free of both.
    EXPECT_EQ(as_is[0].variable_name, "b3");
    EXPECT_EQ(as_is[1].variable_name, "b4");
    EXPECT_EQ(as_is[2].variable_name, "b22"); // b2 itself is an input
    EXPECT_EQ(as_is[0].output_path, (dir / "b3.85S").string());
    // The typeable names pass over them too, and over an input the preview
    // would land on (bB.png).
    fs::copy(sample("rose.pcx"), dir / "bB.png");
    const std::string bb = (dir / "bB.png").string();
    const std::vector<BatchPicture> typeable =
        plan_batch(dir.path().string(), {png, b, b2, bb}, BatchNames::typeable, dir.path().string());
    ASSERT_EQ(typeable.size(), 4u);
    EXPECT_EQ(typeable[0].variable_name, "bC");
    EXPECT_EQ(typeable[1].variable_name, "bD");
    EXPECT_EQ(typeable[2].variable_name, "b2B");
    EXPECT_EQ(typeable[3].variable_name, "bBB"); // bB's preview would be the picture itself
    EXPECT_EQ(typeable[0].preview_path, (dir / "bC.png").string());
}

// Things in a folder that are not plain files are passed over with a note,
// at once: a named pipe (or a link to one) would block an open for ever.
TEST(BatchInputs, AFolderListsPlainFilesOnly) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* note;
    } cases[] = {
        {"a named pipe", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "pipe.png").c_str(), 0644), 0); },
         "tintcrop: f1/pipe.png: skipped, a named pipe, not a file\n"},
        {"a link to a named pipe",
         [](const fs::path& d) {
             ASSERT_EQ(mkfifo((d / "../elsewhere").c_str(), 0644), 0);
             fs::create_symlink("../elsewhere", d / "pipe.png");
         },
         "tintcrop: f1/pipe.png: skipped, a named pipe, not a file\n"},
        {"a socket", [](const fs::path& d) { make_socket(d / "sock.png"); },
         "tintcrop: f1/sock.png: skipped, a socket, not a file\n"},
        {"a link to a device", [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "zero.pcx"); },
         "tintcrop: f1/zero.pcx: skipped, a device, not a file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        fs::create_directory(dir / "f1");
        fs::create_directory(dir / "ffo");
        fs::copy(sample("rose.pcx"), dir / "f1/a.pcx");
        c.make(dir / "f1");
        const auto r = test::run_tintcrop({"--batch", "ffo", "f1"}, in_dir(dir.path(), 10));
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err, c.note);
        EXPECT_EQ(r.out,
                  "f1/a.pcx -> a\n"
                  "Wrote ffo/a.85S from f1/a.pcx: variable a, 3142 bytes; to repeat: --at 35,23 --zoom "
                  "1.82858\n1 written, 0 failed, 1 skipped\n");
    }
}

// What the .85S writer (and the PNG writer, through the same replace-file
// unit) does to the file system when things go wrong, and with existing
// files, permissions, links and pipes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <set>

#include "grey_window_fixture.h"
#include "outputs/writers.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const test::GreyPixels pixels(3);

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// 5000 bytes is longer than the 3144 of a picture named "abc", so writing over the old file
// without truncating it would leave a visible tail. Values wrap at a byte: index 37 gives 259,
// stored as 3.
std::vector<std::uint8_t> old_content() {
    std::vector<std::uint8_t> bytes(5000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

// The reference is written in a temporary folder of its own, so it adds no name to the folder a
// test is watching. Being made by the same writer, it proves equal output, not a right format.
std::vector<std::uint8_t> good_file(const std::string& name) {
    test::TempDir dir;
    EXPECT_EQ(write_85s((dir / "x").string(), name, pixels.window()).status, WriteStatus::ok);
    return test::read_file(dir / "x");
}

// lstat reports a symbolic link as a link and not as its target, which the link tests rely on. The
// file type bits are included, so callers mask with 07777 to compare permissions.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return st.st_mode;
}

// The reasons are the system's words about the target: a temporary file
// beside it is never named, nor any path.
void expect_no_path_in(const std::string& reason, const fs::path& dir) {
    EXPECT_EQ(reason.find(dir.string()), std::string::npos) << reason;
    EXPECT_EQ(reason.find('/'), std::string::npos) << reason;
    EXPECT_EQ(reason.find(".out"), std::string::npos) << reason;
}

// Noise does not compress: well over the size limit below as a PNG.
std::vector<std::uint8_t> noise(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        // Unsigned arithmetic wraps at 32 bits. The top byte is used below because the low bits of
        // such a generator repeat after short cycles.
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

using Writer = std::function<WriteResult(const std::string& path)>;

WriteResult write_85s_file(const std::string& path) { return write_85s(path, "abc", pixels.window()); }

WriteResult write_png_file(const std::string& path) {
    static const std::vector<std::uint8_t> grey = noise(100 * 100);
    return write_png(path, 100, 100, 1, grey.data());
}

// If setup_error is not empty, status is merely the default ok and says nothing about a write.
// Tests must therefore assert on setup_error before they look at status.
struct ChildResult {
    std::string setup_error; // why the child could not get ready
    WriteStatus status = WriteStatus::ok;
    std::string reason;
};

// Runs `writer` (write_85s unless told) in a forked child after `prepare`
// (limits, another user), so that nothing of it stays with the test process.
ChildResult write_in_child(const fs::path& path, const std::function<std::string()>& prepare,
                           const Writer& writer = write_85s_file) {
    // The answer travels through this pipe as one kind byte and then text: 'S' with a setup error,
    // or the digit '0' plus the write status with its reason. A status of value 2 is sent as '2'
    // and turned back by subtracting '0'.
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {"pipe failed", WriteStatus::ok, {}};
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        // The pipe is already open here and is not a regular file, so a file size limit set by
        // prepare does not hold back the answer.
        std::string message = prepare();
        char kind = 'S';
        if (message.empty()) {
            const WriteResult r = writer(path.string());
            kind = static_cast<char>('0' + static_cast<int>(r.status));
            message = r.reason;
        }
        (void)!write(pipe_fds[1], &kind, 1);
        (void)!write(pipe_fds[1], message.data(), message.size());
        // _exit skips the exit handlers, static destructors and unflushed stdio buffers copied
        // from the parent, which would otherwise run or print a second time.
        _exit(0);
    }
    // The parent must close its own write end, or read would never report the end of the stream.
    // Reading to that end before waitpid means that a child with a long message cannot block on a
    // full pipe while the parent waits for it.
    close(pipe_fds[1]);
    std::string got;
    char buf[512];
    ssize_t n;
    while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    close(pipe_fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (got.empty()) return {"the child died: status " + std::to_string(wstatus), WriteStatus::ok, {}};
    if (got[0] == 'S') return {got.substr(1), WriteStatus::ok, {}};
    return {"", static_cast<WriteStatus>(got[0] - '0'), got.substr(1)};
}

// The limit of 1000 bytes is below the 3144 of the .85S file, so the open succeeds and the failure
// comes partway through the data. Without privileges the hard limit cannot be raised again, so
// this must run in a child.
std::string limit_file_size() {
    signal(SIGXFSZ, SIG_IGN); // a short write and EFBIG instead of death
    const rlimit limit{1000, 1000};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : std::string("setrlimit: ") + std::strerror(errno);
}

// Root may write anywhere; permission cases drop to `nobody` first. A user
// without root rights is refused by the modes as it is.
std::string drop_root() {
    if (geteuid() != 0) return "";
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return "no user nobody";
    // The order matters: after setuid the process has no right to change its groups. Clearing the
    // supplementary groups keeps one of root's from granting access. Called by root, setuid also
    // replaces the saved user id, so this process cannot go back.
    if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
        return std::string("cannot become nobody: ") + std::strerror(errno);
    return "";
}

// With SIGXFSZ ignored, a write past the file size limit fails with EFBIG
// instead of killing the process; .85S and PNG alike keep the earlier file.
TEST(Ti85WriteFailure, FailureAfterTheOpenLeavesTheOldFileAndNoTemporary) {
    const struct {
        const char* name;
        Writer writer;
    } outputs[] = {{"out.85S", write_85s_file}, {"out.png", write_png_file}};
    for (const auto& output : outputs)
        for (const bool had_file : {true, false}) {
            test::TempDir dir;
            const auto path = dir / output.name;
            if (had_file) test::write_file(path, old_content());
            const ChildResult r = write_in_child(path, limit_file_size, output.writer);
            ASSERT_EQ(r.setup_error, "") << output.name;
            EXPECT_EQ(r.status, WriteStatus::failed) << output.name << ": " << r.reason;
            EXPECT_EQ(r.reason, std::strerror(EFBIG)) << output.name;
            expect_no_path_in(r.reason, dir.path());
            if (had_file) {
                EXPECT_EQ(test::read_file(path), old_content()) << output.name;
                EXPECT_EQ(names_in(dir.path()), std::set<std::string>{output.name});
            } else {
                EXPECT_EQ(names_in(dir.path()), std::set<std::string>{}) << output.name;
            }
        }
}

TEST(Ti85CannotOpen, PathsThatCannotBeWrittenCreateNothing) {
    test::TempDir dir;
    fs::create_directory(dir / "sub");
    test::write_file(dir / "keep", old_content());
    // The causes differ, such as a missing folder, a folder as the target, or a name of 300 bytes
    // where common file systems allow 255, so the test asks for some reason and not for exact
    // words. None depends on permissions.
    const std::string cases[] = {
        (dir / "missing" / "out.85S").string(), (dir / "sub").string(),
        (dir / "sub").string() + "/",
        (dir / "keep" / "out.85S").string(), // a file where a directory should be
        (dir / std::string(300, 'n')).string(), "",
    };
    for (const auto& path : cases) {
        const WriteResult r = write_85s(path, "abc", pixels.window());
        EXPECT_EQ(r.status, WriteStatus::cannot_open) << path;
        EXPECT_NE(r.reason, "") << path;
        expect_no_path_in(r.reason, dir.path());
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"keep", "sub"})) << path;
        EXPECT_TRUE(names_in(dir / "sub").empty()) << path;
        EXPECT_EQ(test::read_file(dir / "keep"), old_content());
    }
}

TEST(Ti85CannotOpen, RefusedByPermissionsLeavesEverythingAsItWas) {
    if (geteuid() == 0 && !getpwnam("nobody")) GTEST_SKIP() << "running as root and there is no user nobody";
    struct Case {
        const char* what;
        mode_t dir_mode;
        bool old_file;
        mode_t file_mode;
    };
    // In the first case a rename over the file would need rights on the folder alone, so a refusal
    // means that the file's own mode was respected. In the third the file could be written in
    // place, but nothing can be created beside it, and a refusal is still expected.
    const Case cases[] = {
        {"read-only file in a writable directory", 0777, true, 0444},
        {"new file in a read-only directory", 0555, false, 0},
        {"writable file in a read-only directory", 0555, true, 0666},
    };
    for (const Case& c : cases) {
        test::TempDir top;
        // The child running as nobody must pass through this folder to reach d. If others could
        // not search it, the cases would fail here with the same EACCES and prove nothing about
        // the modes under test.
        fs::permissions(top.path(), fs::perms(0755));
        const auto dir = top / "d";
        fs::create_directory(dir);
        const auto path = dir / "out.85S";
        if (c.old_file) {
            test::write_file(path, old_content());
            fs::permissions(path, fs::perms(c.file_mode));
        }
        // Set last, because a user without root rights could not create the old file in a folder
        // that is already 0555.
        fs::permissions(dir, fs::perms(c.dir_mode));
        const ChildResult r = write_in_child(path, drop_root);
        ASSERT_EQ(r.setup_error, "") << c.what;
        EXPECT_EQ(r.status, WriteStatus::cannot_open) << c.what << ": " << r.reason;
        EXPECT_EQ(r.reason, std::strerror(EACCES)) << c.what;
        if (c.old_file) {
            EXPECT_EQ(test::read_file(path), old_content()) << c.what;
            EXPECT_EQ(mode_of(path) & 07777, c.file_mode) << c.what;
            EXPECT_EQ(names_in(dir), std::set<std::string>{"out.85S"}) << c.what;
        } else {
            EXPECT_TRUE(names_in(dir).empty()) << c.what;
        }
    }
}

TEST(Ti85Replace, KeepsTheModeOfAnExistingFileAndGivesANewOneTheUmaskMode) {
    for (const mode_t old_mode : {0640, 0604, 0750}) {
        test::TempDir dir;
        const auto path = dir / "out.85S";
        test::write_file(path, old_content());
        fs::permissions(path, fs::perms(old_mode));
        ASSERT_EQ(write_85s(path.string(), "abc", pixels.window()).status, WriteStatus::ok);
        EXPECT_EQ(mode_of(path) & 07777, old_mode);
        EXPECT_EQ(test::read_file(path), good_file("abc"));
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"out.85S"});
    }
    for (const mode_t mask : {022, 077, 002}) {
        test::TempDir dir;
        // The umask belongs to the whole process, so it is put back before the ASSERT, which may
        // leave the test early. Expected modes: 0666 under 022 gives 0644, under 077 gives 0600
        // and under 002 gives 0664.
        const mode_t before = umask(mask);
        const WriteResult r = write_85s((dir / "new.85S").string(), "abc", pixels.window());
        umask(before);
        ASSERT_EQ(r.status, WriteStatus::ok) << r.reason;
        EXPECT_EQ(mode_of(dir / "new.85S") & 07777, 0666 & ~mask);
    }
}

TEST(Ti85Replace, RootKeepsTheOwnerOfAnExistingFile) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody";
    test::TempDir dir;
    const auto path = dir / "out.85S";
    test::write_file(path, old_content());
    ASSERT_EQ(chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(write_85s(path.string(), "abc", pixels.window()).status, WriteStatus::ok);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nobody->pw_gid);
}

TEST(Ti85Links, WritesThroughSymbolicLinksAndKeepsThem) {
    struct Link {
        std::string at, to;
    };
    struct Case {
        const char* what;
        std::vector<Link> links;
        std::string path;    // written, relative to the folder
        std::string written; // the regular file that must get the content
        bool existed;
    };
    // In the chain, out.85S leads to sub/hop, whose ../real.85S counts from sub and so ends in the
    // top folder. Resolved from the top folder instead, it would point outside the test's files.
    const Case cases[] = {
        {"relative link", {{"out.85S", "real.85S"}}, "out.85S", "real.85S", true},
        {"chain, second link relative to its own folder",
         {{"out.85S", "sub/hop"}, {"sub/hop", "../real.85S"}},
         "out.85S",
         "real.85S",
         true},
        {"link into another folder", {{"out.85S", "sub/real.85S"}}, "out.85S", "sub/real.85S", true},
        {"dangling link", {{"out.85S", "sub/made.85S"}}, "out.85S", "sub/made.85S", false},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        fs::create_directory(dir / "sub");
        if (c.existed) {
            test::write_file(dir / c.written, old_content());
            fs::permissions(dir / c.written, fs::perms(0640));
        }
        for (const Link& l : c.links) fs::create_symlink(l.to, dir / l.at);
        const auto before_top = names_in(dir.path());
        const auto before_sub = names_in(dir / "sub");

        const WriteResult r = write_85s((dir / c.path).string(), "abc", pixels.window());
        ASSERT_EQ(r.status, WriteStatus::ok) << c.what << ": " << r.reason;
        for (const Link& l : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir / l.at)) << c.what;
            EXPECT_EQ(fs::read_symlink(dir / l.at), l.to) << c.what;
        }
        EXPECT_TRUE(S_ISREG(mode_of(dir / c.written))) << c.what;
        EXPECT_EQ(test::read_file(dir / c.written), good_file("abc")) << c.what;
        if (c.existed) {
            EXPECT_EQ(mode_of(dir / c.written) & 07777, 0640u) << c.what;
        }
        // Nothing else appeared: no temporary anywhere, only a dangling link's target.
        auto expect_top = before_top, expect_sub = before_sub;
        (c.written.starts_with("sub/") ? expect_sub : expect_top)
            .insert(fs::path(c.written).filename().string());
        // Inserting a name the set already holds changes nothing, so with an existing target both
        // folders must look as before. The dangling link adds just made.85S to sub.
        EXPECT_EQ(names_in(dir.path()), expect_top) << c.what;
        EXPECT_EQ(names_in(dir / "sub"), expect_sub) << c.what;
    }
}

// a and b point at each other, so resolving either one never reaches a file, while folder ends at
// a directory. A temporary file created through that link would show up in sub.
TEST(Ti85Links, LinkLoopsAndLinksToFoldersCannotBeOpened) {
    test::TempDir dir;
    fs::create_directory(dir / "sub");
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    fs::create_symlink("sub", dir / "folder");
    for (const char* name : {"a", "folder"}) {
        const WriteResult r = write_85s((dir / name).string(), "abc", pixels.window());
        EXPECT_EQ(r.status, WriteStatus::cannot_open) << name;
        EXPECT_NE(r.reason, "") << name;
    }
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a", "b", "folder", "sub"}));
    EXPECT_TRUE(names_in(dir / "sub").empty());
}

// Reader and writer share one thread, so the order counts. O_NONBLOCK lets the read end open with
// no writer present; the write then goes into the buffer, and the draining loop ends when read
// returns 0 because the writer has closed its end.
TEST(Ti85Pipe, WritesIntoANamedPipeWithoutReplacingIt) {
    test::TempDir dir;
    const auto path = dir / "pipe.85S";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // A reader that is already there lets the writer's open go through; the
    // whole file fits in the pipe's buffer.
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const WriteResult r = write_85s(path.string(), "abc", pixels.window());
    std::vector<std::uint8_t> received;
    std::uint8_t buf[4096];
    ssize_t n;
    while ((n = read(reader, buf, sizeof buf)) > 0) received.insert(received.end(), buf, buf + n);
    close(reader);
    EXPECT_EQ(r.status, WriteStatus::ok) << r.reason;
    EXPECT_EQ(received, good_file("abc"));
    EXPECT_TRUE(S_ISFIFO(mode_of(path)));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"pipe.85S"});
}

} // namespace

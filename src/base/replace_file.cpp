#include "base/replace_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

ReplacePolicy replace_policy;

namespace {

void split_dir_base(const std::string& path, std::string& dir, std::string& base) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        dir = ".";
        base = path;
    } else {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

// All the bytes, or the errno value that stopped them (0 when none did).
int write_all(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

mode_t creation_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Devices and pipes cannot be replaced by renaming; they get the bytes
// written straight, as a plain open would have done.
WriteResult write_in_place(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return failure(std::strerror(errno), WriteStatus::cannot_open);
    if (const int error = write_all(fd, bytes); error != 0) {
        close(fd);
        return failure(std::strerror(error), WriteStatus::failed);
    }
    if (close(fd) != 0) return failure(std::strerror(errno), WriteStatus::failed);
    return {};
}

// Puts the finished temporary file at `target` unless something is there:
// renameat2's no-replace where the file system has it, else a hard link
// (which fails on an existing name) and the temporary's removal; on a file
// system with neither, a last look and a plain rename.
int move_into_place_keeping(const std::string& temp, const std::string& target) {
    auto unsupported = [](int err) {
        return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EPERM;
    };
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!unsupported(errno)) return errno;
#endif
    if (link(temp.c_str(), target.c_str()) == 0) {
        unlink(temp.c_str());
        return 0;
    }
    if (!unsupported(errno)) return errno;
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) return EEXIST;
    return rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
}

void sync_directory(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd); // the file is already in place; this only hurries it to disk
    close(fd);
}

} // namespace

// The joined text is not normalised, so ".." keeps the kernel's meaning.
Result<std::string> resolve_links(std::string path) {
    for (int hops = 0; hops < 40; ++hops) { // the kernel's own limit (ELOOP)
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> target(static_cast<std::size_t>(std::max<off_t>(st.st_size, PATH_MAX)) + 1);
        const ssize_t len = readlink(path.c_str(), target.data(), target.size());
        if (len < 0) return failure(std::strerror(errno));
        if (static_cast<std::size_t>(len) >= target.size()) return failure(std::strerror(ENAMETOOLONG));
        std::string next(target.data(), static_cast<std::size_t>(len));
        if (next.empty()) return failure(std::strerror(ENOENT));
        if (next[0] != '/') {
            std::string dir, base;
            split_dir_base(path, dir, base);
            next = dir == "/" ? "/" + next : dir + "/" + next;
        }
        path = next;
    }
    return failure(std::strerror(ELOOP));
}

WriteResult replace_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (path.empty()) return failure(std::strerror(ENOENT), WriteStatus::cannot_open);
    const Result<std::string> resolved = resolve_links(path);
    if (!resolved) return {WriteStatus::cannot_open, resolved.reason};
    const std::string& target = resolved.value;
    // "name/" can only be a directory, which a plain open refuses to create or write.
    if (target.back() == '/') return failure(std::strerror(EISDIR), WriteStatus::cannot_open);

    std::string dir, base;
    split_dir_base(target, dir, base);
    if (base.size() > NAME_MAX) return failure(std::strerror(ENAMETOOLONG), WriteStatus::cannot_open);

    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return failure(std::strerror(errno), WriteStatus::cannot_open);
    if (exists && replace_policy.keep_existing)
        return failure(std::strerror(EEXIST), WriteStatus::cannot_open);
    if (exists) {
        if (S_ISDIR(old.st_mode)) return failure(std::strerror(EISDIR), WriteStatus::cannot_open);
        if (!S_ISREG(old.st_mode)) return write_in_place(target, bytes);
        // Writable now, without truncating it; the rename below would
        // otherwise replace a file this user may not change.
        const int probe = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (probe < 0) return failure(std::strerror(errno), WriteStatus::cannot_open);
        close(probe);
    }

    // The new content goes to a hidden file beside the target and replaces it
    // only once complete, so a failure never leaves a cut-off file.
    const std::size_t room = NAME_MAX - std::strlen(".") - std::strlen(".XXXXXX");
    std::string temp = (dir == "/" ? std::string("/") : dir + "/") + "." + base.substr(0, room) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failure(std::strerror(errno), WriteStatus::cannot_open);

    auto abandon = [&](int err) {
        close(fd);
        unlink(temp.c_str());
        return failure(std::strerror(err), WriteStatus::failed);
    };
    if (exists) {
        // Keep the owner where this user may; the mode after it, since a
        // change of owner clears the set-id bits.
        if (old.st_uid != geteuid() || old.st_gid != getegid()) (void)!fchown(fd, old.st_uid, old.st_gid);
        if (fchmod(fd, old.st_mode & 07777) != 0) return abandon(errno);
    } else if (fchmod(fd, creation_mode()) != 0) {
        return abandon(errno);
    }
    if (const int error = write_all(fd, bytes); error != 0) return abandon(error);
    if (fsync(fd) != 0) return abandon(errno);
    if (close(fd) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return failure(std::strerror(err), WriteStatus::failed);
    }
    if (replace_policy.keep_existing) {
        if (const int err = move_into_place_keeping(temp, target); err != 0) {
            unlink(temp.c_str());
            // Nothing was changed: a file that appeared meanwhile is kept.
            return err == EEXIST ? failure(std::strerror(err), WriteStatus::cannot_open)
                                 : failure(std::strerror(err), WriteStatus::failed);
        }
    } else if (rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return failure(std::strerror(err), WriteStatus::failed);
    }
    sync_directory(dir);
    return {};
}

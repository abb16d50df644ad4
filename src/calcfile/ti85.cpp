#include "calcfile/ti85.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

GreyWindow screen_grey_window(const std::uint8_t* screen) { return {screen + 69 * 320 + 97, 320}; }

namespace {

// The calculator allows variable names of at most 8 characters.
constexpr std::size_t max_name_length = 8;

constexpr std::uint8_t signature[11] = {'*', '*', 'T', 'I', '8', '5', '*', '*', 0x1A, 0x0C, 0x00};
constexpr char comment[] = "Machine code stored as a string.       ZS4";
static_assert(sizeof comment - 1 == 42, "the header's comment field is 42 bytes");

constexpr std::size_t data_section_start = 55;
constexpr std::uint8_t string_type = 0x0C;
constexpr std::size_t plane_bytes = grey_window_width / 8 * grey_window_height;
// Length word and content (prefix + three planes) of the string variable.
constexpr std::uint16_t string_length = 2 + 3 * plane_bytes;
constexpr std::uint16_t variable_data_length = 2 + string_length;

void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// The whole file, 3141 + n bytes for an n-byte name.
std::vector<std::uint8_t> build_85s(const std::string& variable_name, const GreyWindow& window) {
    const std::size_t n = std::min(variable_name.size(), max_name_length);
    std::vector<std::uint8_t> out;
    out.reserve(data_section_start + 4 + n + 4 + variable_data_length + 2);
    out.insert(out.end(), std::begin(signature), std::end(signature));
    out.insert(out.end(), comment, comment + 42);
    put16(out, 0); // data section length, filled in below

    put16(out, static_cast<unsigned>(n + 4));
    put16(out, variable_data_length);
    out.push_back(string_type);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), variable_name.begin(), variable_name.begin() + static_cast<std::ptrdiff_t>(n));
    put16(out, variable_data_length);
    put16(out, string_length);
    out.push_back(0x00);
    out.push_back(0x7F);

    // The calculator shows a set bit as a dark pixel, so each plane holds the
    // complement of its bit of the grey level (7 is white).
    for (unsigned weight : {4u, 2u, 1u}) {
        for (int r = 0; r < grey_window_height; ++r) {
            const std::uint8_t* row = window.first + r * window.stride;
            for (int group = 0; group < grey_window_width; group += 8) {
                std::uint8_t byte = 0;
                for (int j = 0; j < 8; ++j)
                    if ((row[group + j] & weight) == 0) byte |= static_cast<std::uint8_t>(0x80u >> j);
                out.push_back(byte);
            }
        }
    }

    const std::size_t data_length = out.size() - data_section_start;
    out[53] = static_cast<std::uint8_t>(data_length & 0xFF);
    out[54] = static_cast<std::uint8_t>((data_length >> 8) & 0xFF);
    std::uint16_t sum = 0;
    for (std::size_t i = data_section_start; i < out.size(); ++i)
        sum = static_cast<std::uint16_t>(sum + out[i]);
    put16(out, sum);
    return out;
}

std::string describe(const std::string& what, int error) { return what + ": " + std::strerror(error); }

WriteResult cannot_open(const std::string& what, int error) {
    return {write_cannot_open, describe(what, error)};
}

WriteResult failed(const std::string& what, int error) { return {write_failed, describe(what, error)}; }

void split_path(const std::string& path, std::string& dir, std::string& base) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        dir = ".";
        base = path;
    } else {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
}

// Follows a chain of symbolic links to the path a plain open would write to.
// A relative link target counts from the link's own directory; the joined
// text is not normalised, so ".." keeps the kernel's meaning.
bool resolve_links(std::string& path, int& error) {
    for (int hops = 0; hops < 40; ++hops) { // the kernel's own limit (ELOOP)
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::vector<char> target(static_cast<std::size_t>(std::max<off_t>(st.st_size, PATH_MAX)) + 1);
        const ssize_t len = readlink(path.c_str(), target.data(), target.size());
        if (len < 0) {
            error = errno;
            return false;
        }
        if (static_cast<std::size_t>(len) >= target.size()) {
            error = ENAMETOOLONG;
            return false;
        }
        std::string next(target.data(), static_cast<std::size_t>(len));
        if (next.empty()) {
            error = ENOENT;
            return false;
        }
        if (next[0] != '/') {
            std::string dir, base;
            split_path(path, dir, base);
            next = dir == "/" ? "/" + next : dir + "/" + next;
        }
        path = next;
    }
    error = ELOOP;
    return false;
}

bool write_all(int fd, const std::vector<std::uint8_t>& bytes, int& error) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (n == 0) {
            error = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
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
    if (fd < 0) return cannot_open(path, errno);
    int error = 0;
    if (!write_all(fd, bytes, error)) {
        close(fd);
        return failed(path, error);
    }
    if (close(fd) != 0) return failed(path, errno);
    return {write_ok, {}};
}

void sync_directory(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd); // the file is already in place; this only hurries it to disk
    close(fd);
}

} // namespace

WriteResult write_85s(const std::string& path, const std::string& variable_name,
                      const GreyWindow& grey_window) {
    const std::vector<std::uint8_t> bytes = build_85s(variable_name, grey_window);

    if (path.empty()) return cannot_open("(empty path)", ENOENT);
    std::string target = path;
    int error = 0;
    if (!resolve_links(target, error)) return cannot_open(path, error);
    // "name/" can only be a directory, which a plain open refuses to create or write.
    if (target.back() == '/') return cannot_open(path, EISDIR);

    std::string dir, base;
    split_path(target, dir, base);
    if (base.size() > NAME_MAX) return cannot_open(target, ENAMETOOLONG);

    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return cannot_open(target, errno);
    if (exists) {
        if (S_ISDIR(old.st_mode)) return cannot_open(target, EISDIR);
        if (!S_ISREG(old.st_mode)) return write_in_place(target, bytes);
        // Writable now, without truncating it; the rename below would
        // otherwise replace a file this user may not change.
        const int probe = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (probe < 0) return cannot_open(target, errno);
        close(probe);
    }

    // The new content goes to a hidden file beside the target and replaces it
    // only once complete, so a failure never leaves a cut-off file.
    const std::size_t room = NAME_MAX - std::strlen(".") - std::strlen(".XXXXXX");
    std::string temp = (dir == "/" ? std::string("/") : dir + "/") + "." + base.substr(0, room) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return cannot_open("cannot create a file in " + dir, errno);

    auto abandon = [&](const std::string& what, int err) {
        close(fd);
        unlink(temp.c_str());
        return failed(what, err);
    };
    if (exists) {
        // Keep the owner where this user may; the mode after it, since a
        // change of owner clears the set-id bits.
        if (old.st_uid != geteuid() || old.st_gid != getegid())
            (void)!fchown(fd, old.st_uid, old.st_gid);
        if (fchmod(fd, old.st_mode & 07777) != 0) return abandon(temp, errno);
    } else if (fchmod(fd, creation_mode()) != 0) {
        return abandon(temp, errno);
    }
    if (!write_all(fd, bytes, error)) return abandon(temp, error);
    if (fsync(fd) != 0) return abandon(temp, errno);
    if (close(fd) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return failed(temp, err);
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        unlink(temp.c_str());
        return failed(target, err);
    }
    sync_directory(dir);
    return {write_ok, {}};
}

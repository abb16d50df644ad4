/*
 * Reads a regular file into one allocated block, either whole or only its start, through a single
 * routine that both public functions call. The path is opened first and the type and size are then
 * taken from the open descriptor, so they describe the file that is read. Failures come back as a
 * status with a reason in the returned FileBytes.
 */
#include "base/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

const char* describe_not_a_file(mode_t mode) {
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    if (S_ISFIFO(mode)) return "a named pipe, not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
    return "not a regular file";
}

namespace {

// The whole file within max_bytes, or (`start_only`) its first max_bytes.
FileBytes read_file(const char* path, std::uint64_t max_bytes, bool start_only) {
    if (path == nullptr) return failed(FileBytes{}, FileStatus::cannot_open, "no file name");
    // Non-blocking so that a FIFO cannot hold the open; no O_CREAT, so a
    // missing file stays missing.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failed(FileBytes{}, FileStatus::cannot_open, std::strerror(errno));
    // Closes the descriptor on every return below; it is set up only after a successful open, so
    // it never gets a negative one.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) return failed(FileBytes{}, FileStatus::cannot_open, std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return failed(FileBytes{}, FileStatus::cannot_open, describe_not_a_file(st.st_mode));
    const std::uint64_t whole_size = static_cast<std::uint64_t>(st.st_size);
    // With a limit of 100, a 5000-byte file gives 100 here for a start-only read and 5000 for a
    // whole one, while the reported file_size is 5000 in both.
    const std::uint64_t file_size = start_only ? std::min(whole_size, max_bytes) : whole_size;
    FileBytes file;
    file.file_size = whole_size;
    // Only a whole read can fail here, since the start-only size is already capped. The file's
    // size is set before this, so the failure carries it.
    if (file_size > max_bytes)
        return failed(std::move(file), FileStatus::too_large,
                      "the file is " + std::to_string(file_size) + " bytes, more than " +
                          std::to_string(max_bytes));
    file.bytes = malloc_block(static_cast<std::size_t>(file_size));
    if (!file.bytes) return failed(std::move(file), FileStatus::no_memory, "no memory for the file");
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so it repeats from where the last one
    // stopped. Bytes added after fstat are not read.
    while (got < file_size) {
        const ssize_t n = ::read(fd, &file.bytes[got], static_cast<std::size_t>(file_size) - got);
        if (n < 0 && errno == EINTR) continue;
        // A fresh FileBytes is returned, so a partly filled block is not handed out.
        if (n < 0) return failed(FileBytes{}, FileStatus::cannot_open, std::strerror(errno));
        if (n == 0) break; // the file shrank: what was there is all there is
        got += static_cast<std::size_t>(n);
    }
    file.status = FileStatus::ok;
    // The bytes really read, which can be fewer than the block holds if the file shrank.
    file.size = got;
    return file;
}

} // namespace

FileBytes read_file_bytes(const char* path, std::uint64_t max_bytes) {
    return read_file(path, max_bytes, false);
}

FileBytes read_file_start(const char* path, std::size_t max_bytes) {
    return read_file(path, max_bytes, true);
}

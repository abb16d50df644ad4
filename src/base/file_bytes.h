#pragma once
// A file read whole into one heap block, the only place a picture file is
// opened: a regular file only (a FIFO cannot hold the open), within a size
// limit, the open and every read retried when a signal interrupts them.
// Failures are a status with the reason in words; nothing is printed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/types.h>

#include "base/result.h"

// A block from std::malloc, released with std::free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using MallocBlock = std::unique_ptr<std::uint8_t[], FreeDeleter>;
inline MallocBlock malloc_block(std::size_t n) {
    return MallocBlock(static_cast<std::uint8_t*>(std::malloc(n == 0 ? 1 : n)));
}

enum class FileStatus : std::uint8_t {
    ok,          // read
    cannot_open, // reason: the system's error text, or what the path is instead of a file
    too_large,   // reason: the file's size and the limit
    no_memory,
};

// cannot_open until the file is read.
struct FileBytes : Outcome<FileStatus> {
    FileBytes() : Outcome{FileStatus::cannot_open, {}} {}
    MallocBlock bytes; // `size` bytes when read (a 1-byte block for an empty file)
    std::size_t size = 0;
    std::uint64_t file_size = 0; // what the file system gave, also when too_large
};

// The bytes of the file at `path`, at most `max_bytes` of them. A file that
// shrinks while it is read gives what was there.
FileBytes read_file_bytes(const char* path, std::uint64_t max_bytes);

// The first `max_bytes` bytes of the file at `path` (fewer when it is
// shorter), opened and checked as read_file_bytes does: enough to tell its
// format without reading it whole.
FileBytes read_file_start(const char* path, std::size_t max_bytes);

// What a path is when it is not a regular file, in words ("a named pipe,
// not a file").
const char* describe_not_a_file(mode_t mode);

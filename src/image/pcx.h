#pragma once
// Reader for 256-colour ZSoft PCX files (version 5, 8 bits per pixel, RLE),
// and the explanation of why a file did not load.
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/image.h"

enum LoadStatus : int {
    load_ok = 0,
    load_no_memory = 1,   // no memory for the pixel block
    load_too_large = 2,   // more than 65,535 bytes unpacked
    load_cannot_open = 3, // the file cannot be opened
    load_not_pcx = 4,     // not a 256-colour PCX file
};

// Loads the picture at `path` into `image` (any picture it held is released
// first). palette_mode 0 leaves `palette` alone; any other value requires the
// 256-colour palette at the file's end and stores it as 6-bit levels.
LoadStatus load_pcx(Image& image, const char* path, int palette_mode, Palette& palette);

// Why load_pcx gave `status` for `path`, in one line without the program's
// name or a newline (empty for load_ok): the system's error text when it
// cannot be opened; the picture's size when too large; what was found when
// it is not a 256-colour PCX file, with a command line that makes a copy
// that loads where a converter can. The file is read again to find out.
std::string describe_load_failure(LoadStatus status, const std::string& path);

// The same decoder over bytes in memory (for the fuzzer and tests).
LoadStatus load_pcx_memory(Image& image, const std::uint8_t* data, std::size_t size,
                           int palette_mode, Palette& palette);

// Takes the pixel block from the heap. std::malloc unless a test puts in one
// that fails; the block is released with std::free.
extern void* (*pcx_block_allocator)(std::size_t size);

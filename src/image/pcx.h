#pragma once
// Reader for 256-colour ZSoft PCX files (version 5, 8 bits per pixel, one
// plane, run-length coded, the palette behind marker 12 at the end), and the
// explanation of why a file did not load. The reader prints nothing: every
// outcome is a LoadStatus, and the file is closed on every path. The order
// of the checks decides which status a file with several faults gets:
// signature and planes, then size, then palette.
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

// Whether the reader takes the palette at the file's end.
enum PaletteMode : int {
    palette_keep = 0, // the marker is not tested and `palette` keeps its contents
    palette_read = 1, // the marker must be there; the palette is stored as 6-bit levels
};

// Loads the picture at `path` into `image`. Failures 2, 3 and 4 leave the
// image and the palette as they were; once the size and palette pass, any
// picture the image held is released before the new block is taken. A file
// cut short inside the pixel data still loads: pixels it never reached are 0.
LoadStatus load_pcx(Image& image, const char* path, PaletteMode palette_mode, Palette& palette);

// Why load_pcx gave `status` for `path`, in one line without the program's
// name or a newline (empty for load_ok): the system's error text when it
// cannot be opened; the picture's size when too large; what was found when
// it is not a 256-colour PCX file, with a command line that makes a copy
// that loads where a converter can. The file is read again to find out.
std::string describe_load_failure(LoadStatus status, const std::string& path);

// The same decoder over bytes in memory (for the fuzzer and tests).
LoadStatus load_pcx_memory(Image& image, const std::uint8_t* data, std::size_t size, PaletteMode palette_mode,
                           Palette& palette);

// Takes the pixel block from the heap. std::malloc unless a test puts in one
// that fails; the block is released with std::free.
extern void* (*pcx_block_allocator)(std::size_t size);

#pragma once
// Reader for 256-colour ZSoft PCX files (version 5, 8 bits per pixel, one
// plane, run-length coded, the palette behind marker 12 at the end), over
// the file's bytes in memory, and the explanation of why bytes did not load.
// The reader prints nothing: every outcome is a LoadStatus. The order of the
// checks decides which status a file with several faults gets: signature and
// planes, then size, then palette.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"
#include "image/image.h"

enum class LoadStatus : int {
    ok = 0,
    no_memory = 1,   // no memory for the pixel block
    too_large = 2,   // more than 65,535 bytes unpacked
    cannot_open = 3, // the file cannot be opened (or read whole)
    not_pcx = 4,     // not a 256-colour PCX file
};

// Whether the reader takes the palette at the file's end.
enum class PaletteMode : int {
    keep = 0, // the marker is not tested and `palette` keeps its contents
    read = 1, // the marker must be there; the palette is stored as 6-bit levels
};

// A PCX file's bytes are read whole; no real one comes near this.
inline constexpr std::uint64_t pcx_max_file_bytes = std::uint64_t{256} << 20;

// Loads the picture in `data` into `image`. Failures too_large and not_pcx
// leave the image and the palette as they were; once the size and palette
// pass, any picture the image held is released before the new block is
// taken. A file cut short inside the pixel data still loads: pixels it never
// reached are 0.
LoadStatus load_pcx_memory(Image& image, const std::uint8_t* data, std::size_t size, PaletteMode palette_mode,
                           Palette& palette);

// The same for the file at `path`, read whole once.
LoadStatus load_pcx(Image& image, const char* path, PaletteMode palette_mode, Palette& palette);

// The status the reader gave, with what was found as the reason: one line
// without the program's name or a newline; empty for ok and cannot_open
// (the file reader has that reason) or when the bytes cannot have given the
// status.
struct PcxFailure : Outcome<LoadStatus> {
    // A converter could make a copy that loads (a picture in the wrong
    // depth, too large, or without the palette).
    bool copy_advised = false;
};

// Why load_pcx_memory gave `status` for these bytes.
PcxFailure describe_pcx_failure(LoadStatus status, const std::uint8_t* data, std::size_t size);

// Takes the pixel block from the heap. std::malloc unless a test puts in one
// that fails; the block is released with std::free.
extern void* (*pcx_block_allocator)(std::size_t size);

#pragma once
// Pictures in the common formats (PNG, JPEG, GIF, BMP, WebP), recognised by
// their first bytes and turned into the same Image and Palette that the PCX
// reader gives. The size in the file's header is checked before any decoder
// sees the file; each format goes only to its own SDL2_image loader; JPEG's
// EXIF orientation is applied; transparency is laid over white; a picture
// larger than 2048 x 1024 is reduced to fit (area filter in linear light);
// up to 256 colours are kept exactly, more are chosen by libimagequant.
// Every failure is a status with a reason, and then the record is left
// empty and the palette untouched.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/image.h"

enum class PictureFormat : std::uint8_t { other, png, jpeg, gif, bmp, webp };

// How many first bytes sniff_picture_format needs to tell every format.
inline constexpr std::size_t picture_sniff_bytes = 12;

// The format the first bytes announce, or `other` (which goes to the PCX
// reader). Fewer than picture_sniff_bytes bytes are fine: a short start
// simply matches fewer formats.
PictureFormat sniff_picture_format(const std::uint8_t* first_bytes, std::size_t n);

// The same for the file at `path`; `other` when it cannot be opened or read,
// so that the PCX reader reports the file as it always has.
PictureFormat sniff_picture_file(const char* path);

// "PNG", "JPEG", "GIF", "BMP", "WebP"; "" for other.
const char* picture_format_name(PictureFormat format);

// Limits checked on the header, before any decoder runs.
inline constexpr std::uint32_t picture_max_side = 16384;
inline constexpr std::uint64_t picture_max_pixels = std::uint64_t{64} << 20; // 16,384 x 4,096
inline constexpr std::uint64_t picture_max_file_bytes = std::uint64_t{256} << 20;
// The window shows at most this much of a picture at the smallest zoom;
// larger pictures are reduced to fit.
inline constexpr std::uint32_t picture_fit_width = 2048;
inline constexpr std::uint32_t picture_fit_height = 1024;

enum class PictureStatus : std::uint8_t {
    loaded,
    cannot_open, // reason: the system's error text
    too_large,   // reason: the size found (file bytes or pixels)
    unreadable,  // reason: the header check's or the decoder's own words
    no_memory,
};

struct PictureHeader {
    PictureStatus status = PictureStatus::unreadable; // loaded when the header is fine
    std::uint32_t width = 0;                          // as stored, before any orientation
    std::uint32_t height = 0;
    std::string reason;
};

// Reads and checks the width and height from the header of a file of the
// given format (PNG IHDR, JPEG SOFn, GIF screen and first image descriptors,
// BMP info header, WebP VP8/VP8L/VP8X), with the structure checks that keep
// a truncated file from reaching a decoder.
PictureHeader check_picture_header(PictureFormat format, const std::uint8_t* data, std::size_t size);

struct PictureResult {
    PictureStatus status = PictureStatus::unreadable;
    PictureFormat format = PictureFormat::other;
    std::string reason; // empty when loaded
    // Upright size of the picture in the file (after orientation), before
    // any reduction; 0 when the header could not be read.
    std::uint32_t original_width = 0;
    std::uint32_t original_height = 0;
    bool reduced = false;   // the Image is smaller than original_width x original_height
    bool quantized = false; // more than 256 colours: libimagequant chose them
};

// Loads the picture at `path` (any format sniff_picture_format knows). On
// success `image` holds the upright picture at the anchor 0,0 and `palette`
// its colours as 6-bit levels (entries past the colours used are black).
PictureResult load_picture(Image& image, Palette& palette, const char* path);

// The same over bytes in memory (for the fuzzer, tests and benchmarks).
PictureResult load_picture_memory(Image& image, Palette& palette, const std::uint8_t* data, std::size_t size);

// The lines a failed load prints: one on `out` as the PCX messages are
// (e.g. "Error: PATH is not a readable PNG picture"), the reason on `err`.
void print_picture_failure(const PictureResult& result, const std::string& path, std::FILE* out,
                           std::FILE* err);

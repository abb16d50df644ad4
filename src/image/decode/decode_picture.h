#pragma once
// Pictures of every format the program reads, from the file's bytes read
// once into memory: one table of rows (name, recognise, header check,
// load), one unit per format, tells the format from the first bytes (PNG, JPEG, GIF, BMP, WebP, TIFF, HEIC, AVIF), and
// whatever no entry claims goes to the PCX reader, the last entry. Each
// picture becomes the same Image and Palette the PCX reader gives. The size
// in the file's header is checked before any decoder sees the file; each
// format goes only to its own decoder (SDL2_image for PNG, GIF, BMP, WebP
// and TIFF; TurboJPEG for JPEG, at the smallest DCT scale that still covers
// the reduction; libheif for HEIC and AVIF); JPEG's EXIF and TIFF's
// orientation, and HEIF's own transformations, are applied; transparency
// is laid over white; a picture larger than 2048 x 1024 is reduced to fit
// (area filter in linear light); up to 256 colours are kept exactly, more
// are chosen by libimagequant. Every failure is a status with a reason, and
// then the record is left empty and the palette untouched. Nothing here
// prints.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/file_bytes.h"
#include "base/result.h"
#include "image/image.h"
#include "image/pcx.h"

enum class PictureFormat : std::uint8_t { other, png, jpeg, gif, bmp, webp, tiff, heic, avif, pcx };

// How many first bytes sniff_picture_format needs to tell every format.
inline constexpr std::size_t picture_sniff_bytes = 64;

// The format the first bytes announce, or `other` (which goes to the PCX
// reader). A short start simply matches fewer formats.
PictureFormat sniff_picture_format(const std::uint8_t* first_bytes, std::size_t n);

// "PNG", "JPEG", "GIF", "BMP", "WebP", "TIFF", "HEIC", "AVIF", "PCX"; "" for other.
const char* picture_format_name(PictureFormat format);

// A format the program does not read, named from the whole file's bytes
// (JPEG XL, QOI, XCF, ICO, TGA by its footer, PSD, ...), e.g. "a JPEG XL
// picture"; null when the bytes are none of these. `picture` tells whether a
// converter could make a copy that loads.
const char* unread_format_name(const std::uint8_t* data, std::size_t size, bool& picture);

// Limits checked on the header, before any decoder runs. A JPEG may be as
// large as the format allows (65,535 a side) when the scaled decode keeps
// within these.
inline constexpr std::uint32_t picture_max_side = 16384;
inline constexpr std::uint32_t jpeg_max_side = 65535;
inline constexpr std::uint64_t picture_max_pixels = std::uint64_t{64} << 20; // 16,384 x 4,096
inline constexpr std::uint64_t picture_max_file_bytes = std::uint64_t{256} << 20;
// The pixel count checked from now on: picture_max_pixels unless lowered.
// The fuzzers lower it at start-up so that their time goes to parsing, not
// to filling pictures of tens of megapixels; a size past it is refused as
// too large in the same words. A request above picture_max_pixels (or 0)
// sets picture_max_pixels back.
void set_picture_pixel_limit(std::uint64_t pixels);
std::uint64_t picture_pixel_limit();
// The window shows at most this much of a picture at the smallest zoom;
// larger pictures are reduced to fit.
inline constexpr std::uint32_t picture_fit_width = 2048;
inline constexpr std::uint32_t picture_fit_height = 1024;
// fit_size (image/image.h) gives the size a larger picture is reduced to.

// The most pixels of a picture kept for the capture (see Image::photo):
// 24 Mpixels, 72 MB as sRGB. A larger picture is kept reduced to this, and
// a JPEG is never decoded above the largest DCT scale within it, so that a
// 12000 x 9000 photo stays well inside 200 MB resident.
inline constexpr std::uint64_t photo_max_pixels = std::uint64_t{24} << 20;

enum class PictureStatus : std::uint8_t {
    ok,          // loaded
    cannot_open, // reason: the system's error text
    too_large,   // reason: the size found (file bytes or pixels)
    unreadable,  // reason: the header check's or the decoder's own words
    no_memory,
    not_pcx, // nothing else claimed the file and the PCX reader refused it: see pcx_status
};

// ok when the header is fine; unreadable until it is checked.
struct PictureHeader : Outcome<PictureStatus> {
    PictureHeader() : Outcome{PictureStatus::unreadable, {}} {}
    std::uint32_t width = 0; // as stored, before any orientation
    std::uint32_t height = 0;
};

// Reads and checks the width and height from the header of a file of the
// given format (PNG IHDR, JPEG SOFn, GIF screen and first image descriptors,
// BMP info header, WebP VP8/VP8L/VP8X, TIFF's first directory, HEIF's
// primary image), with the structure checks that keep
// a truncated file from reaching a decoder.
PictureHeader check_picture_header(PictureFormat format, const std::uint8_t* data, std::size_t size);

// Unreadable until a loader says otherwise.
struct PictureResult : Outcome<PictureStatus> {
    PictureResult() : Outcome{PictureStatus::unreadable, {}} {}
    PictureFormat format = PictureFormat::other; // pcx when the PCX reader had the bytes
    // The PCX reader's own status when format is pcx, which chooses the
    // lines the program prints.
    LoadStatus pcx_status = LoadStatus::ok;
    // A converter could make a copy that loads: the program then advises a
    // command that writes a PNG copy.
    bool copy_advised = false;
    // Upright size of the picture in the file (after orientation), before
    // any reduction; 0 when the header could not be read.
    std::uint32_t original_width = 0;
    std::uint32_t original_height = 0;
    bool reduced = false;   // the Image is smaller than original_width x original_height
    bool quantized = false; // more than 256 colours: libimagequant chose them
    int jpeg_eighths = 0;   // a JPEG: the DCT scale M/8 it was decoded at
};

// What a load is for. The window draws from the indices and captures from
// the photo; a batch only captures, so it takes no drawing copy of a
// picture that is reduced anyway (no reduction to 2048 x 1024, no choice of
// colours: Image::pixels stays null, the photo is the picture), and a JPEG
// it loads is always kept as the photo, never as indices. A JPEG's photo is
// decoded at the DCT scale M/8 that `jpeg_eighths_for(width, height)` gives
// for its upright size (framing_jpeg_eighths in capture/framing_read.h for
// the framing at hand); empty: the largest within photo_max_pixels. The
// window's decode is never below what its drawing copy needs.
struct PictureNeeds {
    bool indices = true;
    std::function<int(std::uint32_t width, std::uint32_t height)> jpeg_eighths_for;
};

// Loads the picture at `path` (any format, PCX included), reading the file
// once. On success `image` holds the upright picture at the anchor 0,0 and
// `palette` its colours as 6-bit levels (entries past the colours used are
// black; a PCX file's palette as stored), and, when those are a reduction or
// a choice of colours, the photo the capture reads (Image::photo).
PictureResult load_picture(Image& image, Palette& palette, const char* path, const PictureNeeds& needs = {});

// The same, a JPEG's bytes left in `file` for later decodes (PhotoSource);
// any other file's are released as load_picture releases them.
PictureResult load_picture_kept(Image& image, Palette& palette, const char* path, const PictureNeeds& needs,
                                FileBytes& file);

// The same over bytes in memory (for the fuzzer, tests and benchmarks).
PictureResult load_picture_memory(Image& image, Palette& palette, const std::uint8_t* data, std::size_t size,
                                  const PictureNeeds& needs = {});

// Threads the quantizer may use for one picture (0: as many as measured
// fastest): a setting of the process, since each batch worker is a process
// of its own; a batch that loads pictures side by side sets 1 in each.
void set_picture_threads(int threads);

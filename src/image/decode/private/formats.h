#pragma once
// The formats the loader reads, one row each: its name, how its first bytes
// are recognised, its header check and its loader. The loader asks the rows
// in order and the first that recognises the bytes takes them; the last row,
// PCX, takes whatever is left. Each format's recognition and header check
// live in its own unit (format_<name>.cpp); the loaders that decoders share
// (SDL2_image's for several rows) stand where their decoder is wrapped.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/file_bytes.h"
#include "image/decode/decode_picture.h"

// What each header check finds that its format's decoding needs, beside the
// size every check finds.
struct PngFacts {
    std::uint8_t colour_type = 0;
    std::uint8_t bit_depth = 0;
    bool has_trns = false;
    std::uint16_t trns[3] = {0, 0, 0}; // grey in [0]; RGB in [0..2]
    // The iCCP chunk (offset and length, 0 when none), which is left out of
    // what the decoder reads.
    std::size_t iccp_at = 0;
    std::size_t iccp_size = 0;
};
struct JpegFacts {
    // Bytes of entropy-coded data in all scans, and whether the frame is
    // Huffman coded (arithmetic coding can pack a block into less than a bit).
    std::uint64_t scan_bytes = 0;
    bool huffman = true;
    // The EXIF block (starting "Exif\0\0"), when there is one.
    const std::uint8_t* exif = nullptr;
    std::size_t exif_size = 0;
};
struct GifFacts {
    int table_entries = 0; // in the colour table the first image uses (0: none)
};
struct TiffFacts {
    int orientation = 1; // the first directory's Orientation tag (1 when none)
};
struct HeaderFacts {
    std::uint32_t width = 0; // as stored
    std::uint32_t height = 0;
    PngFacts png;
    JpegFacts jpeg;
    GifFacts gif;
    TiffFacts tiff;
};

// What a header check finds: ok, or the status and reason a loader gives.
using HeaderCheck = Outcome<PictureStatus>;
// A check's status and reason into a loader's result or a header.
inline void take_check(Outcome<PictureStatus>& into, HeaderCheck check) { into = std::move(check); }

using Recogniser = bool (*)(const std::uint8_t*, std::size_t);
using HeaderReader = HeaderCheck (*)(const std::uint8_t*, std::size_t, HeaderFacts&);
// Over the whole file in memory; `file` (when not null) owns the bytes and
// may be released once decoded.
using Loader = PictureResult (*)(Image&, Palette&, const std::uint8_t*, std::size_t, MallocBlock*,
                                 const PictureNeeds&);

struct FormatRow {
    PictureFormat format;
    const char* name;
    Recogniser recognise;
    HeaderReader read_header; // nullptr: the format's reader checks its own header
    Loader load;
};

// The rows in the order they are asked.
extern const FormatRow format_rows[];
extern const std::size_t format_row_count;

// The row of `format`, or nullptr for `other`.
const FormatRow* format_row(PictureFormat format);

// The width x height limit check; `max_side` is picture_max_side except for
// JPEG's own.
HeaderCheck check_picture_size(std::uint32_t w, std::uint32_t h, std::uint32_t max_side = picture_max_side);

// The header check of `format`'s row, with the facts (reset first).
HeaderCheck read_picture_header(PictureFormat format, const std::uint8_t* data, std::size_t size,
                                HeaderFacts& facts);

// Each format's unit.
bool recognise_png(const std::uint8_t* b, std::size_t n);
HeaderCheck read_png_header(const std::uint8_t* d, std::size_t size, HeaderFacts& facts);
bool recognise_jpeg(const std::uint8_t* b, std::size_t n);
HeaderCheck read_jpeg_header(const std::uint8_t* d, std::size_t size, HeaderFacts& facts);
bool recognise_gif(const std::uint8_t* b, std::size_t n);
HeaderCheck read_gif_header(const std::uint8_t* d, std::size_t size, HeaderFacts& facts);
bool recognise_bmp(const std::uint8_t* b, std::size_t n);
HeaderCheck read_bmp_header(const std::uint8_t* d, std::size_t size, HeaderFacts& facts);
bool recognise_webp(const std::uint8_t* b, std::size_t n);
HeaderCheck read_webp_header(const std::uint8_t* d, std::size_t size, HeaderFacts& facts);
bool recognise_tiff(const std::uint8_t* b, std::size_t n);
HeaderCheck read_tiff_header(const std::uint8_t* d, std::size_t size, HeaderFacts& facts);
// An ISO base media file whose brands say HEIF with HEVC, or AVIF.
bool recognise_heic(const std::uint8_t* b, std::size_t n);
bool recognise_avif(const std::uint8_t* b, std::size_t n);
// HEIF's primary image size (after its transformations).
HeaderCheck read_heif_header(const std::uint8_t* data, std::size_t size, HeaderFacts& facts);

// The loaders.
PictureResult load_with_sdl(PictureFormat format, Image& image, Palette& palette, const std::uint8_t* data,
                            std::size_t size, MallocBlock* file, const PictureNeeds& needs);
PictureResult load_jpeg(Image& image, Palette& palette, const std::uint8_t* data, std::size_t size,
                        MallocBlock* file, const PictureNeeds& needs);
PictureResult load_heif(PictureFormat format, Image& image, Palette& palette, const std::uint8_t* data,
                        std::size_t size, MallocBlock* file, const PictureNeeds& needs);
// Whatever no other row claims: the PCX reader, and when it refuses, the
// name of the format the bytes are if it is one the program does not read.
PictureResult load_pcx_entry(Image& image, Palette& palette, const std::uint8_t* data, std::size_t size);

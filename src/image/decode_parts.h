#pragma once
// The pieces of the picture loader, shared by its units and by their tests:
// what the header reader learns besides the size, the area reduction, the
// choice of colours and the orientation. Buffers are the caller's; none of
// these read or write outside the sizes they are given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image/decode_picture.h"

// A block from std::malloc, released with std::free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using MallocBlock = std::unique_ptr<std::uint8_t[], FreeDeleter>;
inline MallocBlock malloc_block(std::size_t n) {
    return MallocBlock(static_cast<std::uint8_t*>(std::malloc(n == 0 ? 1 : n)));
}

// What the header reader finds that the decoding needs.
struct HeaderFacts {
    std::uint32_t width = 0; // as stored
    std::uint32_t height = 0;
    // JPEG: the EXIF block (starting "Exif\0\0"), when there is one.
    const std::uint8_t* exif = nullptr;
    std::size_t exif_size = 0;
    // GIF: entries in the colour table the first image uses (0: none).
    int gif_table_entries = 0;
    // PNG: colour type, bit depth and the tRNS colour of a grey or RGB picture.
    std::uint8_t png_colour_type = 0;
    std::uint8_t png_bit_depth = 0;
    bool png_has_trns = false;
    std::uint16_t png_trns[3] = {0, 0, 0}; // grey in [0]; RGB in [0..2]
    // PNG: the iCCP chunk (offset and length, 0 when none), which is left
    // out of what the decoder reads.
    std::size_t png_iccp_at = 0;
    std::size_t png_iccp_size = 0;
};

// Header check with the facts; reason set when the status is not `loaded`.
PictureStatus read_picture_header(PictureFormat format, const std::uint8_t* data, std::size_t size,
                                  HeaderFacts& facts, std::string& reason);

// EXIF orientation 1..8 of a JPEG's EXIF block (1 when there is none or it
// cannot be read).
int exif_orientation(const std::uint8_t* exif, std::size_t size);

// The size a width x height picture is reduced to so that it fits within
// fit_w x fit_h, aspect kept (each side at least 1); unchanged when it fits.
void fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t fit_w, std::uint32_t fit_h,
              std::uint32_t& out_w, std::uint32_t& out_h);

// Area (box) reduction in linear light, fed one source row at a time (RGBA,
// alpha ignored: the rows are already opaque) and writing opaque RGBA rows
// into `out` (out_w * out_h * 4 bytes) as they complete. The output may not
// be larger than the source on either side.
class AreaReducer {
  public:
    // False when the working rows cannot be allocated.
    bool start(std::uint32_t src_w, std::uint32_t src_h, std::uint32_t out_w, std::uint32_t out_h,
               std::uint8_t* out);
    void add_row(const std::uint8_t* rgba);

  private:
    void finish_row();
    std::uint32_t src_w_ = 0, src_h_ = 0, out_w_ = 0, out_h_ = 0;
    std::uint8_t* out_ = nullptr;
    // Output column j is the sum of weight_[span.weights + k] times source
    // column span.first + k, for k below span.count.
    struct Span {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        std::uint32_t weights = 0;
    };
    std::vector<Span> columns_;
    std::vector<float> weight_;
    // Source rows summed down, full width, linear RGB: the output row being
    // gathered and the start of the next.
    std::vector<float> current_;
    std::vector<float> next_;
    std::uint32_t src_y_ = 0; // next source row
    std::uint32_t out_y_ = 0; // output row being gathered
};

// Linear light of an 8-bit sRGB level, and the nearest 8-bit sRGB level of
// a linear value (exact for the 256 levels: srgb_from_linear(linear(v)) == v).
float srgb_to_linear(std::uint8_t v);
std::uint8_t srgb_from_linear(float linear);

struct ColourChoice {
    PictureStatus status = PictureStatus::loaded; // loaded or no_memory
    bool quantized = false;
    std::string reason;
};

// Palette indices and a palette for w x h opaque RGBA pixels: up to 256
// distinct colours kept exactly (in order of first appearance, each
// component >> 2), otherwise libimagequant's 256 at 6 bits, without dither.
ColourChoice choose_colours(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h, std::uint8_t* indices,
                            Palette& palette);

// The quantizer's thread count (0: its default). The loader sets the count
// that measured fastest; the benchmark tries others.
void set_quantizer_threads(int threads);
int quantizer_threads();

// A w x h block of bytes turned upright for EXIF orientation 1..8 into
// `out`; out_w x out_h is w x h, or h x w for 5..8.
void orient_pixels(const std::uint8_t* in, std::uint32_t w, std::uint32_t h, int orientation,
                   std::uint8_t* out);
inline bool orientation_swaps_sides(int orientation) { return orientation >= 5 && orientation <= 8; }

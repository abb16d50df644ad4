#pragma once
// The pieces of the picture loader, shared by its units and by their tests:
// the area reduction, the choice of colours, the orientation and the finish
// every decoder's rows go through. Buffers are the caller's; none of
// these read or write outside the sizes they are given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/file_bytes.h"
#include "image/decode/decode_picture.h"
#include "image/decode/private/formats.h"

// EXIF orientation 1..8 of a JPEG's EXIF block (1 when there is none or it
// cannot be read).
int exif_orientation(const std::uint8_t* exif, std::size_t size);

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
    // The same from a packed RGB row.
    void add_rgb_row(const std::uint8_t* rgb);

  private:
    template <int step>
    void add_pixels(const std::uint8_t* pixels);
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

// ok or no_memory.
struct ColourChoice : Outcome<PictureStatus> {
    bool quantized = false;
};

// Indices for n opaque RGBA pixels and their palette (6-bit levels, in order
// of first appearance, the rest black) when at most 256 distinct keys
// occur, keys being the 8-bit colour (shift 0) or the 6-bit one the display
// shows (shift 2); false as soon as a 257th appears.
bool index_colours_exactly(const std::uint8_t* rgba, std::size_t n, int shift, std::uint8_t* indices,
                           Palette& palette);

// Palette indices and a palette for w x h opaque RGBA pixels: up to 256
// distinct colours kept exactly (in order of first appearance, each
// component >> 2), otherwise libimagequant's 256 at 6 bits, without dither.
ColourChoice choose_colours(const std::uint8_t* rgba, std::uint32_t w, std::uint32_t h, std::uint8_t* indices,
                            Palette& palette);

// The quantizer's thread count (0: the one that measured fastest); the
// benchmark tries others.
void set_quantizer_threads(int threads);
int quantizer_threads();
// The count changed for a scope and put back when it ends.
class ScopedQuantizerThreads {
  public:
    explicit ScopedQuantizerThreads(int threads) : saved_(quantizer_threads()) {
        set_quantizer_threads(threads);
    }
    ~ScopedQuantizerThreads() { set_quantizer_threads(saved_); }
    ScopedQuantizerThreads(const ScopedQuantizerThreads&) = delete;
    ScopedQuantizerThreads& operator=(const ScopedQuantizerThreads&) = delete;

  private:
    int saved_;
};

// Pixel rows of a decoded picture as stored (before orientation).
class PixelRows {
  public:
    virtual ~PixelRows() = default;
    // Row y as opaque RGBA, transparency laid over white.
    virtual void row(std::uint32_t y, std::uint8_t* rgba) const = 0;
    // Palette pictures: the indices of row y and the palette as 6-bit
    // levels, kept as they are when the picture needs no reduction.
    virtual bool indexed() const { return false; }
    virtual const std::uint8_t* indices(std::uint32_t) const { return nullptr; }
    virtual void dac_palette(Palette&) const {}
    // The block holding the rows when it is already what the photo keeps
    // (packed 8-bit RGB, row after row), so the photo can take it instead of
    // a copy; null otherwise.
    virtual MallocBlock* packed_rgb_block() const { return nullptr; }
};

// Rows in one interleaved 8-bit buffer: RGB, or RGBA whose alpha is laid
// over white (`alpha` false: the fourth byte is ignored).
class BufferRows : public PixelRows {
  public:
    BufferRows(const std::uint8_t* data, std::size_t stride, std::uint32_t width, int channels, bool alpha,
               MallocBlock* owner = nullptr)
        : data_(data), stride_(stride), width_(width), channels_(channels), alpha_(alpha), owner_(owner) {}
    void row(std::uint32_t y, std::uint8_t* rgba) const override;
    MallocBlock* packed_rgb_block() const override {
        const bool packed = channels_ == 3 && !alpha_ && stride_ == std::size_t{width_} * 3;
        return packed && owner_ != nullptr && owner_->get() == data_ ? owner_ : nullptr;
    }

  private:
    const std::uint8_t* data_;
    std::size_t stride_;
    std::uint32_t width_;
    int channels_;
    bool alpha_;
    MallocBlock* owner_;
};

// Over white, the calculator's empty screen.
inline std::uint8_t over_white(std::uint8_t c, std::uint8_t a) {
    return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

// From decoded rows (w x h as stored) to the record (see Image::photo for
// what the capture keeps, and PictureNeeds for a load that needs no drawing
// copy): reduced to fit the
// upright size in `result` (original_width x original_height), given its
// colours, turned upright by `orientation` (EXIF's 1..8). `release` (when
// set) is called once the rows have been read, so the decoder's memory goes
// before the colours are chosen. The stored picture is w x h, at least the
// reduced size on each side (JPEG's scaled decode is smaller than the file's
// own size).
PictureResult finish_picture(PictureResult result, const PixelRows& rows, std::uint32_t w, std::uint32_t h,
                             int orientation, Image& image, Palette& palette, void (*release)(void*),
                             void* release_context, const PictureNeeds& needs);

// The JPEG DCT scale M/8 (1..8) at which a w x h picture still covers
// need_w x need_h; 8 when only the full size does.
int jpeg_scale_eighths(std::uint32_t w, std::uint32_t h, std::uint32_t need_w, std::uint32_t need_h);
// The largest scale M/8 at which a w x h picture decodes to at most
// `pixels` pixels (1 when none does).
int jpeg_scale_within(std::uint32_t w, std::uint32_t h, std::uint64_t pixels);

// A w x h block of pixels, `bytes` each, turned upright for EXIF
// orientation 1..8 into `out`; out_w x out_h is w x h, or h x w for 5..8.
void orient_pixels(const std::uint8_t* in, std::uint32_t w, std::uint32_t h, int orientation,
                   std::uint8_t* out, int bytes = 1);
inline bool orientation_swaps_sides(int orientation) { return orientation >= 5 && orientation <= 8; }

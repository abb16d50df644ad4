/*
 * Turns 8-bit grey or RGB pixels into a PNG held in memory. encode_png owns the output vector and
 * a PngSink that points to it; encode drives libpng, whose callbacks append to that vector or
 * leave the reason for a failure in the sink. An error jumps back into encode, which cleans up and
 * returns false, and encode_png then returns the reason instead of the bytes.
 */
#include "image/encode/png_encode.h"

#include <png.h>

#include <new>

namespace {

struct PngSink {
    std::vector<std::uint8_t>* out;
    std::string reason;
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
    // Copied before the jump, as libpng's message need not outlive it.
    sink->reason = message;
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        sink->out->insert(sink->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // No exception may cross libpng's C frames; its own error path unwinds.
    if (!grown) png_error(png, "out of memory");
}

void on_png_flush(png_structp) {}

// libpng reports errors by longjmp, so nothing with a destructor may live in
// this frame; the vector lives in the caller's.
bool encode(int width, int height, int channels, const std::uint8_t* pixels, PngSink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
    if (!png) {
        sink.reason = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Any libpng error below lands here again with a nonzero value. The reason is still empty when
    // only the info struct could not be allocated.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (sink.reason.empty()) sink.reason = "out of memory";
        return false;
    }
    png_set_write_fn(png, &sink, on_png_write, on_png_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding: width * channels bytes each, so 10 RGB pixels take 30.
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width * channels));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

Result<std::vector<std::uint8_t>> encode_png(int width, int height, int channels,
                                             const std::uint8_t* pixels) {
    std::vector<std::uint8_t> out;
    PngSink sink{&out, {}};
    if (!encode(width, height, channels, pixels, sink)) return failure(sink.reason);
    return out;
}

/*
 * Writes pixel buffers to PNG files through libpng. A screenshot takes the frame in
 * display_memory, write_frame_png turns its palette indices into enlarged RGB pixels, and
 * write_png owns the file: it opens it, has encode fill it, closes it, and deletes it on failure.
 * Errors inside libpng jump back into encode, which reports them through a PngFailure held by
 * write_png.
 */
#include "flow/png_out.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "screen/screen.h"

namespace {

// Lives in the caller of encode, so its string is outside the frames a longjmp abandons.
struct PngFailure {
    std::string reason;
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    failure->reason = message;
    // libpng requires that an error handler does not return. The message is copied first because
    // the jump discards the frames that raised it.
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to standard error.
void on_png_warning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so nothing with a destructor may live
// in this frame.
bool encode(std::FILE* file, int width, int height, int channels, const std::uint8_t* pixels,
            PngFailure& failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
    if (!png) {
        failure.reason = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 at first; an error in any libpng call below comes back here with a nonzero
    // value, so this branch cleans up for them all.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        if (failure.reason.empty()) failure.reason = "out of memory";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows are packed without padding: in a 128-pixel grey image, row 2 starts at byte 256.
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width * channels));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool write_png(const std::string& path, int width, int height, int channels,
               const std::uint8_t* pixels, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    PngFailure failure;
    bool ok = encode(file, width, height, channels, pixels, failure);
    // Buffered data may fail to reach the disk only now. Testing ok last means the flush and the
    // close still run after an earlier failure, while the first reason is kept.
    if (std::fflush(file) != 0 && ok) {
        ok = false;
        failure.reason = std::strerror(errno);
    }
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        failure.reason = std::strerror(errno);
    }
    if (!ok) {
        // Removed after closing, so a failed write leaves no partial picture.
        std::remove(path.c_str());
        error = failure.reason;
    }
    return ok;
}

bool write_frame_png(const std::string& path, const std::uint8_t* frame, const Palette& palette,
                     int scale, std::string& error) {
    const int width = screen_width * scale, height = screen_height * scale;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer division repeats each source pixel: at scale 2, output columns 4 and 5 both
            // read column 2.
            std::uint8_t index = frame[(y / scale) * screen_width + x / scale];
            std::uint8_t* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) out[c] = dac_to_8bit(palette[index * 3 + c]);
        }
    return write_png(path, width, height, 3, rgb.data(), error);
}

void save_screenshot(const std::string& dir, const char* name, const Palette& palette) {
    if (dir.empty()) return;
    const std::string path = dir + "/" + name;
    std::string error;
    // A failure is just reported, so a lost screenshot does not stop the caller.
    if (!write_frame_png(path, display_memory, palette, 2, error))
        std::fprintf(stderr, "tintcrop: cannot write %s: %s\n", path.c_str(), error.c_str());
}

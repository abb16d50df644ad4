#pragma once
// The in-memory picture and its palette.
#include <array>
#include <cstdint>

// 256 entries of red, green and blue, each a 6-bit DAC level (0..63);
// entry i at bytes 3i, 3i + 1, 3i + 2.
using Palette = std::array<std::uint8_t, 768>;

// The 8-bit value a 6-bit DAC level is shown as, rounded: 63 is full 255.
inline constexpr std::uint8_t dac_to_8bit(std::uint8_t level) {
    return static_cast<std::uint8_t>(((level & 63) * 255 + 31) / 63);
}

// A picture of palette indices, row-major, in one block (at most 65,535
// bytes from a PCX file, at most 2048 x 1024 from the other formats). Filled by load_pcx; the anchor is the picture point that
// draw_image_scaled puts on the screen point it is given.
struct Image {
    std::uint8_t* pixels = nullptr; // size bytes, or null when no picture is held
    std::uint32_t size = 0;         // width * height (the block holds 1 byte when that is 0)
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::int16_t anchor_x = 0;
    std::int16_t anchor_y = 0;
    // The picture as the capture reads it, when the indices are a reduction
    // of it or a choice of its colours: 8-bit sRGB, 3 bytes a pixel, upright,
    // row-major, photo_width x photo_height (the decoded size, at most
    // photo_max_pixels); null when the indices are the picture itself.
    std::uint8_t* photo = nullptr;
    std::uint32_t photo_width = 0;
    std::uint32_t photo_height = 0;
    // The DCT scale M/8 a JPEG's photo was decoded at (its pixels are M/8
    // of the file's, the last perhaps in part); 0 for any other photo,
    // which is the file's picture or an area reduction of it.
    int photo_eighths = 0;
    // The upright size of the picture in the file, when the indices (and
    // perhaps the photo) are a reduction of it; 0 otherwise. Framings by
    // number count in these pixels, whatever size was decoded.
    std::uint32_t file_width = 0;
    std::uint32_t file_height = 0;

    Image();
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
};

// The size a width x height picture is reduced to so that it fits within
// fit_w x fit_h, aspect kept (each side at least 1); unchanged when it fits.
void fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t fit_w, std::uint32_t fit_h,
              std::uint32_t& out_w, std::uint32_t& out_h);

// Releases the pixel block and the photo, if any, and empties the record.
void release_image_pixels(Image& image);

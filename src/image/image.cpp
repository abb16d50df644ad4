/*
 * Frees a picture's two malloc blocks and works out reduced sizes in whole numbers.
 */
#include "image/image.h"

#include <algorithm>
#include <cstdlib>

Image::Image() = default;
Image::~Image() { release_image_pixels(*this); }

// Nulling both pointers lets the destructor run after an explicit release without freeing twice;
// the anchor keeps its values.
void release_image_pixels(Image& image) {
    std::free(image.pixels);
    image.pixels = nullptr;
    image.size = image.width = image.height = 0;
    std::free(image.photo);
    image.photo = nullptr;
    image.photo_width = image.photo_height = 0;
    image.photo_eighths = 0;
    image.file_width = image.file_height = 0;
}

void fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t fit_w, std::uint32_t fit_h,
              std::uint32_t& out_w, std::uint32_t& out_h) {
    out_w = width;
    out_h = height;
    if (width <= fit_w && height <= fit_h) return;
    const std::uint64_t w = width, h = height;
    if (w * fit_h >= h * fit_w) { // the width is what limits
        out_w = fit_w;
        // Adding half the divisor rounds to nearest: 300 x 100 into 128 x 64 gives 25900 / 600 =
        // 43.
        out_h = static_cast<std::uint32_t>((2 * h * fit_w + w) / (2 * w));
    } else {
        out_h = fit_h;
        out_w = static_cast<std::uint32_t>((2 * w * fit_h + h) / (2 * h));
    }
    // A very thin picture can round to 0: 1000 x 1 into 128 x 64 does.
    out_w = std::max<std::uint32_t>(out_w, 1);
    out_h = std::max<std::uint32_t>(out_h, 1);
}

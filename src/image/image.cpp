/*
 * Frees a picture's two malloc-compatible blocks, on request or at destruction.
 */
#include "image/image.h"

#include <cstdlib>

Image::Image() = default;
Image::~Image() { release_image_pixels(*this); }

void release_image_pixels(Image& image) {
    std::free(image.pixels);
    // Lets the destructor run safely after an explicit release.
    image.pixels = nullptr;
    image.size = image.width = image.height = 0;
    std::free(image.photo);
    image.photo = nullptr;
    image.photo_width = image.photo_height = 0;
    image.file_width = image.file_height = 0;
}

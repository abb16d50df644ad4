// The pixel count the header checks hold a picture to.
#include <atomic>

#include "image/decode/decode_picture.h"

namespace {

// Atomic: a batch checks headers on several threads at once.
std::atomic<std::uint64_t> pixel_limit{picture_max_pixels};

} // namespace

void set_picture_pixel_limit(std::uint64_t pixels) {
    pixel_limit.store(pixels == 0 || pixels > picture_max_pixels ? picture_max_pixels : pixels,
                      std::memory_order_relaxed);
}

std::uint64_t picture_pixel_limit() { return pixel_limit.load(std::memory_order_relaxed); }

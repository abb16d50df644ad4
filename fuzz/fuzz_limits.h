#pragma once
// The limits every fuzz entry that decodes pictures sets before its first
// input, the replay programs included, so that a replayed input meets the
// same checks it met while fuzzing. A lower pixel count keeps the search on
// the parsing: an input of 2 kB that declares tens of megapixels would
// otherwise spend seconds under the sanitizers filling pixels. A million
// pixels still reaches the reduction (a side past 2048 or 1024) and every
// refusal of a size as too large. TINTCROP_FUZZ_REAL_LIMITS=1 keeps the
// program's own limits instead: the saved crashes replay that way, since
// they are faults of the real program.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/decode/decode_picture.h"

inline constexpr std::uint64_t fuzz_pixel_limit = std::uint64_t{1} << 20;

inline void set_fuzz_limits() {
    const char* real = std::getenv("TINTCROP_FUZZ_REAL_LIMITS");
    set_picture_pixel_limit(real != nullptr && std::strcmp(real, "1") == 0 ? picture_max_pixels
                                                                           : fuzz_pixel_limit);
}

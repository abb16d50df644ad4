#pragma once
// One framing carried between two sizes of the same picture: the file's own
// pixels, which the framing numbers count in, the window's drawing copy and
// the photo kept for the capture (perhaps decoded smaller). The zoom keeps
// its calculator pixels per picture pixel, the anchor the whole calculator
// pixels it lies from the picture's edge, so both sizes land in the same
// place to within a pixel of the coarser one.
#include <cstdint>

#include "capture/capture.h"

// `framing` of a picture from_width pixels wide, for the same picture
// to_width wide. The zoom is at least scale_min_zoom.
Framing rescale_framing(const Framing& framing, std::uint32_t from_width, std::uint32_t to_width);

// The smallest zoom --zoom takes for a picture file_width wide drawn from a
// copy copy_width wide: what the keys' smallest zoom on the copy is in the
// file's pixels (zoom_given_min itself when the two are one size).
Fixed16 given_zoom_min(std::uint32_t file_width, std::uint32_t copy_width);
// The keys' largest zoom on such a copy: zoom_max in the file's pixels.
Fixed16 copy_zoom_max(std::uint32_t file_width, std::uint32_t copy_width);

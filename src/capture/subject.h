#pragma once
// Framing the subject: where to put the anchor so that the 128x64 window,
// at a given zoom, holds what draws the eye in a picture. The picture is
// reduced to its own small grid (at most subject_grid_side cells on the long
// side, laid over the file's pixels whatever size the view handed in is), and
// each cell scores its detail (the brightness's gradient), its saturation and
// whether it looks like skin, each above what is usual for the picture, so a
// plain or evenly busy surround scores nothing. A window-sized search over the
// summed score (the middle half of the window counted twice, so a subject
// smaller than the window lands in its middle) picks the anchor.
//
// Pure and deterministic: integer arithmetic only, no globals, no screen, so
// the window, a batch and the web page's WebAssembly give the same anchor for
// the same view. The anchor stays where the window lies wholly inside the
// picture on every axis the zoom allows it; on an axis the picture does not
// fill, and for a picture with no clear subject (uniform, noise, even
// stripes), it is the picture's centre (width / 2, height / 2).
#include <cstdint>
#include <vector>

#include "capture/capture.h"

inline constexpr int subject_grid_side = 192;

// The score grid of one picture, worked out once and searched at any zoom.
struct SubjectMap {
    std::uint32_t file_width = 0, file_height = 0;
    int columns = 0, rows = 0;
    // Summed-area table of the cells' scores, (columns + 1) x (rows + 1).
    std::vector<std::int64_t> sums;
};

// `picture` is any copy of a file_width x file_height picture, same aspect
// (the photo kept, a reduced decode, the drawing copy); it is read wholly,
// nothing outside it. An empty picture gives an empty map.
SubjectMap map_subject(const PictureView& picture, std::uint32_t file_width, std::uint32_t file_height);

struct SubjectFraming {
    std::int32_t anchor_x = 0, anchor_y = 0; // in the file's pixels
    bool found = false;                      // false: the centre, for want of a subject
};

// The anchor for `zoom` (window pixels per file pixel).
SubjectFraming frame_subject(const SubjectMap& map, Fixed16 zoom);

// Both in one.
SubjectFraming frame_subject(const PictureView& picture, std::uint32_t file_width, std::uint32_t file_height,
                             Fixed16 zoom);

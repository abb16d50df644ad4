// JPEG's EXIF Orientation tag (read with libexif) and turning a picture
// upright by it.
#include <libexif/exif-data.h>

#include "image/decode/private/decode_parts.h"

int exif_orientation(const std::uint8_t* exif, std::size_t size) {
    if (exif == nullptr || size == 0 || size > 0xFFFF) return 1;
    ExifData* data = exif_data_new();
    if (data == nullptr) return 1;
    // Read as stored: the library would otherwise add the tags the standard
    // requires, with default values.
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(data, exif, static_cast<unsigned int>(size));
    int orientation = 1;
    // IFD 0 describes the main picture (IFD 1 the thumbnail).
    if (ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 &&
        entry->data != nullptr && entry->size >= 2) {
        const int value = exif_get_short(entry->data, exif_data_get_byte_order(data));
        if (value >= 1 && value <= 8) orientation = value;
    }
    exif_data_unref(data);
    return orientation;
}

// Output pixel (x, y) of the upright picture comes from stored pixel
// (sx, sy); the orientations that swap the sides read stored columns as rows.
void orient_pixels(const std::uint8_t* in, std::uint32_t w, std::uint32_t h, int orientation,
                   std::uint8_t* out, int bytes) {
    const bool swap = orientation_swaps_sides(orientation);
    const std::uint32_t out_w = swap ? h : w, out_h = swap ? w : h;
    for (std::uint32_t y = 0; y < out_h; ++y) {
        std::uint8_t* row = out + std::size_t{y} * out_w * bytes;
        for (std::uint32_t x = 0; x < out_w; ++x) {
            std::uint32_t sx, sy;
            switch (orientation) {
            case 2: sx = w - 1 - x, sy = y; break;
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;
            case 4: sx = x, sy = h - 1 - y; break;
            case 5: sx = y, sy = x; break;
            case 6: sx = y, sy = h - 1 - x; break;
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;
            case 8: sx = w - 1 - y, sy = x; break;
            default: sx = x, sy = y; break;
            }
            const std::uint8_t* from = in + (std::size_t{sy} * w + sx) * bytes;
            for (int k = 0; k < bytes; ++k) row[std::size_t{x} * bytes + k] = from[k];
        }
    }
}

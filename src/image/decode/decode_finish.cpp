// The common path from decoded rows to the record, which every decoder
// takes: reduced to fit, given its colours and turned upright.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "image/decode/private/decode_parts.h"

namespace {

// The photo's size: the stored one, or within photo_max_pixels, aspect kept.
void photo_size(std::uint32_t w, std::uint32_t h, std::uint32_t& pw, std::uint32_t& ph) {
    pw = w, ph = h;
    const double pixels = static_cast<double>(w) * h;
    if (pixels <= static_cast<double>(photo_max_pixels)) return;
    const double k = std::sqrt(static_cast<double>(photo_max_pixels) / pixels);
    fit_size(w, h, std::max<std::uint32_t>(1, static_cast<std::uint32_t>(w * k)),
             std::max<std::uint32_t>(1, static_cast<std::uint32_t>(h * k)), pw, ph);
}

// RGBA rows packed to RGB in place (each pixel moves down or stays).
void pack_rgb(std::uint8_t* rgba, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        rgba[3 * i] = rgba[4 * i];
        rgba[3 * i + 1] = rgba[4 * i + 1];
        rgba[3 * i + 2] = rgba[4 * i + 2];
    }
}

} // namespace

PictureResult finish_picture(PictureResult result, const PixelRows& rows, std::uint32_t w, std::uint32_t h,
                             int orientation, Image& image, Palette& palette, void (*release)(void*),
                             void* release_context, const PictureNeeds& needs) {
    auto release_rows = [&] {
        if (release != nullptr) release(release_context);
        release = nullptr;
    };
    // The upright picture fits the window's reach; the stored one is
    // reduced to the matching size before it is turned.
    const bool swap = orientation_swaps_sides(orientation);
    std::uint32_t fit_w, fit_h;
    fit_size(result.original_width, result.original_height, picture_fit_width, picture_fit_height, fit_w,
             fit_h);
    const std::uint32_t out_w = std::min(w, swap ? fit_h : fit_w), out_h = std::min(h, swap ? fit_w : fit_h);
    const bool decoded_smaller = w != (swap ? result.original_height : result.original_width) ||
                                 h != (swap ? result.original_width : result.original_height);
    result.reduced = out_w != (swap ? result.original_height : result.original_width) ||
                     out_h != (swap ? result.original_width : result.original_height);
    const bool reduce = out_w != w || out_h != h;
    const bool exact_indices = rows.indexed() && !reduce;
    // Only a capture to come (a batch): a picture that is reduced anyway
    // needs no drawing copy, so neither its reduction nor its colours; a
    // JPEG is always captured from its decode at the framing's scale.
    const bool photo_only = !needs.indices && !exact_indices &&
                            (result.reduced || decoded_smaller || result.format == PictureFormat::jpeg);

    const std::size_t pixels = std::size_t{out_w} * out_h;
    MallocBlock indices = photo_only ? MallocBlock{} : malloc_block(pixels);
    if (!photo_only && !indices) return failed(result, PictureStatus::no_memory, "no memory for the picture");
    Palette colours{};
    MallocBlock photo;
    std::uint32_t photo_w = 0, photo_h = 0;
    if (exact_indices) {
        for (std::uint32_t y = 0; y < h; ++y) std::memcpy(&indices[std::size_t{y} * w], rows.indices(y), w);
        rows.dac_palette(colours);
    } else {
        // The photo the capture reads, at the decoded size or within the
        // limit, and the drawing copy, from one pass over the rows.
        photo_size(w, h, photo_w, photo_h);
        const bool photo_whole = photo_w == w && photo_h == h;
        // The decoder's own block when it holds the photo already: no copy.
        MallocBlock* const decoded = photo_whole ? rows.packed_rgb_block() : nullptr;
        photo = decoded ? std::move(*decoded)
                        : malloc_block(std::size_t{photo_w} * photo_h * (photo_whole ? 3 : 4));
        MallocBlock rgba = photo_only ? MallocBlock{} : malloc_block(pixels * 4);
        MallocBlock line = malloc_block(std::size_t{w} * 4);
        AreaReducer reducer, photo_reducer;
        if (!photo || (!photo_only && !rgba) || !line ||
            (!photo_only && reduce && !reducer.start(w, h, out_w, out_h, rgba.get())) ||
            (!photo_whole && !photo_reducer.start(w, h, photo_w, photo_h, photo.get())))
            return failed(result, PictureStatus::no_memory, "no memory for the picture");
        // A batch that took the decoder's block as its photo reads no row.
        const bool rows_needed = !photo_only || decoded == nullptr;
        for (std::uint32_t y = 0; rows_needed && y < h; ++y) {
            // The photo is the decoded block: the copy is reduced from it as it is.
            if (decoded != nullptr && reduce) {
                reducer.add_rgb_row(photo.get() + std::size_t{y} * w * 3);
                continue;
            }
            std::uint8_t* const row = !photo_only && !reduce ? &rgba[std::size_t{y} * w * 4] : line.get();
            rows.row(y, row);
            if (decoded == nullptr && photo_whole) {
                std::uint8_t* const out = &photo[std::size_t{y} * w * 3];
                for (std::uint32_t x = 0; x < w; ++x)
                    out[3 * x] = row[4 * x], out[3 * x + 1] = row[4 * x + 1], out[3 * x + 2] = row[4 * x + 2];
            } else if (decoded == nullptr) {
                photo_reducer.add_row(row);
            }
            if (!photo_only && reduce) reducer.add_row(row);
        }
        release_rows();
        if (!photo_whole) pack_rgb(photo.get(), std::size_t{photo_w} * photo_h);
        if (!photo_only) {
            const ColourChoice choice = choose_colours(rgba.get(), out_w, out_h, indices.get(), colours);
            if (choice.status != PictureStatus::ok) return failed(result, choice.status, choice.reason);
            result.quantized = choice.quantized;
            // Colours kept exactly at the full size: the indices are the picture.
            if (!result.quantized && !result.reduced) photo.reset();
        }
    }
    release_rows();
    std::uint32_t final_w = out_w, final_h = out_h;
    if (orientation != 1 && indices) {
        MallocBlock upright = malloc_block(pixels);
        if (!upright) return failed(result, PictureStatus::no_memory, "no memory to turn the picture");
        orient_pixels(indices.get(), out_w, out_h, orientation, upright.get());
        indices = std::move(upright);
    }
    if (swap) std::swap(final_w, final_h);
    if (orientation != 1 && photo) {
        MallocBlock upright = malloc_block(std::size_t{photo_w} * photo_h * 3);
        if (!upright) return failed(result, PictureStatus::no_memory, "no memory to turn the picture");
        orient_pixels(photo.get(), photo_w, photo_h, orientation, upright.get(), 3);
        photo = std::move(upright);
    }
    if (swap) std::swap(photo_w, photo_h);

    release_image_pixels(image);
    if (indices) {
        image.pixels = indices.release();
        image.width = static_cast<std::uint16_t>(final_w);
        image.height = static_cast<std::uint16_t>(final_h);
        image.size = final_w * final_h;
    }
    if (photo) {
        image.photo = photo.release();
        image.photo_width = photo_w;
        image.photo_height = photo_h;
    }
    image.anchor_x = image.anchor_y = 0;
    palette = colours;
    result.status = PictureStatus::ok;
    result.reason.clear();
    return result;
}

void BufferRows::row(std::uint32_t y, std::uint8_t* out) const {
    const std::uint8_t* p = data_ + std::size_t{y} * stride_;
    const int step = channels_;
    if (!alpha_) {
        for (std::uint32_t x = 0; x < width_; ++x, p += step, out += 4)
            out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
        return;
    }
    for (std::uint32_t x = 0; x < width_; ++x, p += step, out += 4) {
        out[0] = over_white(p[0], p[3]), out[1] = over_white(p[1], p[3]), out[2] = over_white(p[2], p[3]);
        out[3] = 255;
    }
}

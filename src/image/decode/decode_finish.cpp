// The common path from decoded rows to the record, which every decoder
// takes: reduced to fit, given its colours and turned upright.
#include <algorithm>
#include <cstring>
#include <utility>

#include "image/decode/private/decode_parts.h"

PictureResult finish_picture(PictureResult result, const PixelRows& rows, std::uint32_t w, std::uint32_t h,
                             int orientation, Image& image, Palette& palette, void (*release)(void*),
                             void* release_context) {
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
    result.reduced = out_w != (swap ? result.original_height : result.original_width) ||
                     out_h != (swap ? result.original_width : result.original_height);
    const bool reduce = out_w != w || out_h != h;

    const std::size_t pixels = std::size_t{out_w} * out_h;
    MallocBlock indices = malloc_block(pixels);
    if (!indices) return failed(result, PictureStatus::no_memory, "no memory for the picture");
    Palette colours{};
    if (rows.indexed() && !reduce) {
        for (std::uint32_t y = 0; y < h; ++y) std::memcpy(&indices[std::size_t{y} * w], rows.indices(y), w);
        rows.dac_palette(colours);
    } else {
        MallocBlock rgba = malloc_block(pixels * 4);
        if (!rgba) return failed(result, PictureStatus::no_memory, "no memory for the picture");
        if (reduce) {
            AreaReducer reducer;
            MallocBlock line = malloc_block(std::size_t{w} * 4);
            if (!line || !reducer.start(w, h, out_w, out_h, rgba.get()))
                return failed(result, PictureStatus::no_memory, "no memory to reduce the picture");
            for (std::uint32_t y = 0; y < h; ++y) {
                rows.row(y, line.get());
                reducer.add_row(line.get());
            }
        } else {
            for (std::uint32_t y = 0; y < h; ++y) rows.row(y, &rgba[std::size_t{y} * w * 4]);
        }
        release_rows();
        const ColourChoice choice = choose_colours(rgba.get(), out_w, out_h, indices.get(), colours);
        if (choice.status != PictureStatus::ok) return failed(result, choice.status, choice.reason);
        result.quantized = choice.quantized;
    }
    release_rows();
    std::uint32_t final_w = out_w, final_h = out_h;
    if (orientation != 1) {
        MallocBlock upright = malloc_block(pixels);
        if (!upright) return failed(result, PictureStatus::no_memory, "no memory to turn the picture");
        orient_pixels(indices.get(), out_w, out_h, orientation, upright.get());
        indices = std::move(upright);
        if (swap) std::swap(final_w, final_h);
    }

    release_image_pixels(image);
    image.pixels = indices.release();
    image.width = static_cast<std::uint16_t>(final_w);
    image.height = static_cast<std::uint16_t>(final_h);
    image.size = final_w * final_h;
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

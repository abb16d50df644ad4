// Fuzz entry for the picture loader over bytes in memory: the table of
// formats (PCX the last entry, unread formats named), the header checks,
// the decoders (SDL2_image, TurboJPEG at its DCT scales, libheif),
// transparency, orientation, reduction and colours, each
// result checked against the loader's promises. The same bytes also drive
// the area reduction and the choice of colours directly, at sizes the
// decoders seldom reach, and a JPEG decoded in part matches its whole
// decode. Any broken promise aborts, which the fuzzer (or the
// replay program) reports as a crash.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_limits.h"
#include "image/decode/decode_picture.h"
#include "image/decode/private/decode_parts.h"
#include "image/image.h"

namespace {

constexpr std::uint8_t untouched = 0xFF; // no stored level is above 63

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_picture: %s\n", what);
    std::abort();
}

void require(bool ok, const char* what) {
    if (!ok) fail(what);
}

struct LoadOnce {
    PictureResult result;
    std::vector<std::uint8_t> pixels;
    Palette palette{};
    std::uint16_t width = 0, height = 0;
};

LoadOnce load_once(const std::uint8_t* data, std::size_t size) {
    LoadOnce o;
    Image image;
    o.palette.fill(untouched);
    o.result = load_picture_memory(image, o.palette, data, size);
    o.width = image.width;
    o.height = image.height;
    if (o.result.status != PictureStatus::ok) {
        require(image.pixels == nullptr && image.size == 0 && image.width == 0 && image.height == 0,
                "a failed load left a picture in the record");
        for (std::uint8_t level : o.palette) require(level == untouched, "a failed load changed the palette");
        require(!o.result.reason.empty(), "a failed load without a reason");
        require((o.result.format == PictureFormat::pcx) ==
                    (sniff_picture_format(data, size) == PictureFormat::other),
                "a failure credited to the wrong entry");
        return o;
    }
    require(o.result.reason.empty(), "a loaded picture with a reason");
    require(image.pixels != nullptr, "loaded without a pixel block");
    require(o.result.format != PictureFormat::other, "loaded without a format");
    if (o.result.format == PictureFormat::pcx) {
        // PCX pictures are kept as they are: at most 65,535 bytes, and a
        // zero width or height (the 16-bit sizes wrap) is an empty picture.
        require(image.size <= 65535 && !o.result.reduced, "a PCX picture larger than 64K or reduced");
        require(image.size == std::uint32_t{image.width} * image.height, "PCX size is not width * height");
        require(o.result.pcx_status == LoadStatus::ok, "a PCX picture loaded with a failure status");
        o.pixels.assign(image.pixels, image.pixels + image.size);
        return o;
    }
    require(image.width >= 1 && image.height >= 1, "an empty picture loaded");
    require(image.width <= picture_fit_width && image.height <= picture_fit_height,
            "the picture does not fit 2048 x 1024");
    require(image.size == std::uint32_t{image.width} * image.height, "size is not width * height");
    require(image.anchor_x == 0 && image.anchor_y == 0, "the loader moved the anchor");
    require(o.result.original_width >= image.width && o.result.original_height >= image.height,
            "the original size is smaller than the picture");
    require(o.result.reduced ==
                (o.result.original_width != image.width || o.result.original_height != image.height),
            "reduced does not say whether the size changed");
    for (std::uint8_t level : o.palette) require(level <= 63, "a palette level above 63");
    // Every byte of the block is read: the address sanitizer catches a block
    // smaller than the record claims.
    o.pixels.assign(image.pixels, image.pixels + image.size);

    // The header alone gives the same size (turned for EXIF orientation).
    const PictureHeader header = check_picture_header(o.result.format, data, size);
    require(header.status == PictureStatus::ok, "loaded though the header check refuses it");
    const bool same = header.width == o.result.original_width && header.height == o.result.original_height;
    const bool turned = header.width == o.result.original_height && header.height == o.result.original_width;
    require(same || ((o.result.format == PictureFormat::jpeg || o.result.format == PictureFormat::tiff) &&
                     turned),
            "the header's size differs");
    return o;
}

// The first bytes choose a source and an output size, the rest are the
// pixels (repeated as needed); the reduction of a flat picture must stay
// flat and exact, and the colours must describe the output.
void reduce_and_choose(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return;
    const std::uint32_t src_w = 1 + data[0] % 97, src_h = 1 + data[1] % 61;
    const std::uint32_t out_w = 1 + data[2] % src_w, out_h = 1 + data[3] % src_h;
    const std::uint8_t* px = data + 4;
    const std::size_t n = size - 4;
    std::vector<std::uint8_t> src(std::size_t{src_w} * src_h * 4);
    bool flat = true;
    for (std::size_t i = 0; i < src.size(); ++i) {
        src[i] = px[i % n];
        if (i % 4 != 3 && src[i] != src[i % 4]) flat = false;
    }
    std::vector<std::uint8_t> out(std::size_t{out_w} * out_h * 4, 0xEE);
    AreaReducer reducer;
    require(reducer.start(src_w, src_h, out_w, out_h, out.data()), "the reducer would not start");
    for (std::uint32_t y = 0; y < src_h; ++y) reducer.add_row(&src[std::size_t{y} * src_w * 4]);
    for (std::size_t i = 0; i < out.size(); i += 4) {
        require(out[i + 3] == 255, "a reduced pixel is not opaque (or was never written)");
        if (flat)
            require(out[i] == src[0] && out[i + 1] == src[1] && out[i + 2] == src[2],
                    "a flat picture changed colour when reduced");
    }

    std::vector<std::uint8_t> indices(std::size_t{out_w} * out_h);
    Palette palette{};
    const ColourChoice choice = choose_colours(out.data(), out_w, out_h, indices.data(), palette);
    require(choice.status == PictureStatus::ok, "the colours could not be chosen");
    for (std::uint8_t level : palette) require(level <= 63, "a chosen level above 63");
    if (!choice.quantized)
        for (std::size_t i = 0; i < indices.size(); ++i)
            for (int k = 0; k < 3; ++k)
                require(palette[3 * indices[i] + k] == out[4 * i + k] >> 2, "an exact colour is not exact");
}

// A capture alone of a JPEG decodes only the part of the photo it reads:
// those pixels must be the whole decode's, at a scale and a box the last
// bytes choose.
void part_equals_whole(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return;
    const std::uint8_t* pick = data + size - 5;
    const int eighths = 1 + pick[0] % 8;
    PictureNeeds whole_needs;
    whole_needs.indices = false;
    whole_needs.jpeg_eighths_for = [eighths](std::uint32_t, std::uint32_t) { return eighths; };
    Image whole;
    Palette palette{};
    if (load_picture_memory(whole, palette, data, size, whole_needs).status != PictureStatus::ok) return;
    if (whole.photo == nullptr || whole.photo_width == 0 || whole.photo_height == 0) return;
    const std::uint32_t w = whole.photo_width, h = whole.photo_height;
    PixelBox box;
    box.left = pick[1] * w / 256;
    box.top = pick[2] * h / 256;
    box.right = box.left + 1 + pick[3] * (w - box.left) / 256;
    box.bottom = box.top + 1 + pick[4] * (h - box.top) / 256;
    PictureNeeds part_needs = whole_needs;
    part_needs.jpeg_part_for = [box](std::uint32_t, std::uint32_t, int) { return box; };
    Image part;
    require(load_picture_memory(part, palette, data, size, part_needs).status == PictureStatus::ok,
            "a JPEG decoded whole would not decode in part");
    require(part.photo != nullptr && part.photo_width == w && part.photo_height == h,
            "the part's photo differs in size from the whole's");
    for (std::uint32_t y = box.top; y < box.bottom; ++y)
        require(std::memcmp(part.photo + (std::size_t{y} * w + box.left) * 3,
                            whole.photo + (std::size_t{y} * w + box.left) * 3,
                            std::size_t{box.right - box.left} * 3) == 0,
                "a part's pixels differ from the whole decode's");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_fuzz_limits();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One thread: the quantizer's answer does not depend on the count, and
    // idle OpenMP threads would only spin beside the fuzzer.
    set_picture_threads(1);
    const LoadOnce first = load_once(data, size);
    // A second load gives the same answer (uninitialised memory would not).
    const LoadOnce second = load_once(data, size);
    require(first.result.status == second.result.status && first.pixels == second.pixels &&
                first.palette == second.palette && first.width == second.width,
            "two loads of the same bytes differ");
    if (first.result.status == PictureStatus::ok && first.result.format != PictureFormat::pcx)
        require(sniff_picture_format(data, size) == first.result.format,
                "loaded by another entry than its own");
    reduce_and_choose(data, size);
    if (first.result.status == PictureStatus::ok && first.result.format == PictureFormat::jpeg)
        part_equals_whole(data, size);
    return 0;
}

// JPEG through TurboJPEG, decoded at the smallest DCT scale M/8 whose size
// still covers the reduction the picture needs, so that a large photograph
// never takes a full-size buffer; a picture that needs no reduction is
// decoded whole, with the same library and settings as before (accurate
// integer DCT, smooth chroma upsampling). Any EXIF orientation is applied
// after the colours are chosen.
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>

#include "image/decode/private/decode_parts.h"

namespace {

struct TjHandle {
    tjhandle h = tjInitDecompress();
    ~TjHandle() {
        if (h != nullptr) tjDestroy(h);
    }
};

void free_block(void* block) { static_cast<MallocBlock*>(block)->reset(); }

} // namespace

int jpeg_scale_eighths(std::uint32_t w, std::uint32_t h, std::uint32_t need_w, std::uint32_t need_h) {
    for (int m = 1; m < 8; ++m) {
        const tjscalingfactor f{m, 8};
        if (static_cast<std::uint32_t>(TJSCALED(static_cast<int>(w), f)) >= need_w &&
            static_cast<std::uint32_t>(TJSCALED(static_cast<int>(h), f)) >= need_h)
            return m;
    }
    return 8;
}

int jpeg_scale_within(std::uint32_t w, std::uint32_t h, std::uint64_t pixels) {
    for (int m = 8; m > 1; --m) {
        const tjscalingfactor f{m, 8};
        if (std::uint64_t(TJSCALED(static_cast<int>(w), f)) *
                std::uint64_t(TJSCALED(static_cast<int>(h), f)) <=
            pixels)
            return m;
    }
    return 1;
}

PictureResult load_jpeg(Image& image, Palette& palette, const std::uint8_t* data, std::size_t size,
                        MallocBlock* file, const PictureNeeds& needs) {
    PictureResult result;
    result.format = PictureFormat::jpeg;
    HeaderFacts facts;
    take_check(result, read_picture_header(PictureFormat::jpeg, data, size, facts));
    if (result.status != PictureStatus::ok) return result;
    const int orientation = exif_orientation(facts.jpeg.exif, facts.jpeg.exif_size);
    const bool swap = orientation_swaps_sides(orientation);
    result.original_width = swap ? facts.height : facts.width;
    result.original_height = swap ? facts.width : facts.height;

    // The stored size the reduction needs, then the scale that covers it.
    std::uint32_t fit_w, fit_h;
    fit_size(result.original_width, result.original_height, picture_fit_width, picture_fit_height, fit_w,
             fit_h);
    const std::uint32_t need_w = swap ? fit_h : fit_w, need_h = swap ? fit_w : fit_h;
    // The photo at the scale its framing needs, within the photo's limit,
    // and never below what the drawing copy needs.
    const int m_photo = std::clamp(needs.jpeg_eighths_for
                                       ? needs.jpeg_eighths_for(result.original_width, result.original_height)
                                       : jpeg_scale_within(facts.width, facts.height, photo_max_pixels),
                                   1, 8);
    const int m =
        std::max(needs.indices ? jpeg_scale_eighths(facts.width, facts.height, need_w, need_h) : 1, m_photo);
    result.jpeg_eighths = m;
    const tjscalingfactor factor{m, 8};
    const int w = TJSCALED(static_cast<int>(facts.width), factor);
    const int h = TJSCALED(static_cast<int>(facts.height), factor);
    if (HeaderCheck s = check_picture_size(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        !s) {
        result.reason = std::to_string(facts.width) + " x " + std::to_string(facts.height) +
                        " pixels decode at " + std::to_string(m) + "/8 as " + s.reason;
        result.status = s.status;
        return result;
    }

    // Every 8 x 8 block of the largest component takes at least a bit of
    // Huffman-coded data (its DC difference); a file claiming more blocks
    // than its data can hold would decode as a large grey fill, so it is
    // refused before anything is allocated.
    const std::uint64_t blocks =
        ((std::uint64_t{facts.width} + 7) / 8) * ((std::uint64_t{facts.height} + 7) / 8);
    const std::uint64_t bits_per_block_at_least = facts.jpeg.huffman ? 8 : 8 * 64;
    if (facts.jpeg.scan_bytes * bits_per_block_at_least < blocks)
        return failed(result, PictureStatus::unreadable,
                      "the image data (" + std::to_string(facts.jpeg.scan_bytes) +
                          " bytes) is too short for " + std::to_string(facts.width) + " x " +
                          std::to_string(facts.height) + " pixels");

    TjHandle tj;
    if (tj.h == nullptr) return failed(result, PictureStatus::no_memory, "TurboJPEG could not start");
    int header_w = 0, header_h = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(tj.h, data, static_cast<unsigned long>(size), &header_w, &header_h, &subsampling,
                            &colourspace) != 0)
        return failed(result, PictureStatus::unreadable, tjGetErrorStr2(tj.h));
    if (static_cast<std::uint32_t>(header_w) != facts.width ||
        static_cast<std::uint32_t>(header_h) != facts.height)
        return failed(result, PictureStatus::unreadable, "the decoder read another size from the header");
    // CMYK is decoded as it is stored and turned into RGB here; the
    // library converts every other colour space itself.
    const bool cmyk = colourspace == TJCS_CMYK || colourspace == TJCS_YCCK;
    // Three bytes a pixel unless CMYK: a quarter less to fill and to read.
    const int channels = cmyk ? 4 : 3;
    const std::size_t stride = std::size_t(w) * channels;
    MallocBlock pixels = malloc_block(stride * static_cast<std::size_t>(h));
    if (!pixels) return failed(result, PictureStatus::no_memory, "no memory for the picture");
    // The library may stop before it writes a row (an error after a warning
    // is reported as a warning; a progressive picture is written only at its
    // end): rows it never reaches are opaque mid-grey, as missing data
    // decodes, never what the block held before (the same bytes read as
    // grey in the CMYK conversion below).
    if (cmyk) {
        constexpr std::uint8_t grey[4] = {0x80, 0x80, 0x80, 0xFF};
        for (std::size_t i = 0, n = stride * static_cast<std::size_t>(h); i < n; i += 4)
            std::memcpy(pixels.get() + i, grey, 4);
    } else {
        std::memset(pixels.get(), 0x80, stride * static_cast<std::size_t>(h));
    }
    if (tjDecompress2(tj.h, data, static_cast<unsigned long>(size), pixels.get(), w, static_cast<int>(stride),
                      h, cmyk ? TJPF_CMYK : TJPF_RGB, 0) != 0 &&
        tjGetErrorCode(tj.h) != TJERR_WARNING) {
        // Damaged data after a whole header is a warning, and the picture
        // stands as far as it was decoded, as it always has.
        const char* why = tjGetErrorStr2(tj.h);
        const bool memory = std::strstr(why, "memory") != nullptr;
        return failed(result, memory ? PictureStatus::no_memory : PictureStatus::unreadable, why);
    }
    if (file != nullptr) file->reset();
    if (cmyk) {
        // Stored inverted, as the writers that make CMYK JPEGs do.
        std::uint8_t* p = pixels.get();
        for (std::size_t i = 0, n = std::size_t(w) * static_cast<std::size_t>(h); i < n; ++i, p += 4) {
            const unsigned k = p[3];
            p[0] = static_cast<std::uint8_t>((p[0] * k + 127) / 255);
            p[1] = static_cast<std::uint8_t>((p[1] * k + 127) / 255);
            p[2] = static_cast<std::uint8_t>((p[2] * k + 127) / 255);
            p[3] = 255;
        }
    }
    const BufferRows rows(pixels.get(), stride, static_cast<std::uint32_t>(w), channels, false, &pixels);
    result =
        finish_picture(std::move(result), rows, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                       orientation, image, palette, free_block, &pixels, needs);
    if (result.status == PictureStatus::ok && image.photo != nullptr) image.photo_eighths = m;
    return result;
}

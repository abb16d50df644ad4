// HEIC and AVIF, read through libheif (format_heif_brands.cpp recognises
// them): the primary image, decoded with its own transformations
// (rotation, mirroring, crop) applied, to 8-bit RGB, or RGBA laid over white
// when it has an alpha plane.
#include <algorithm>
#include <cstring>

#include "image/decode/private/decode_parts.h"
#include "image/decode/private/formats.h"
#include "image/decode/private/header_bytes.h"
#include "image/decode/private/heif_calls.h"

namespace {

// Owns the three libheif objects and releases them in the reverse of the order they were made. A
// null member is skipped, so code that releases one early must also set it to null. The context
// may already be null after construction, which open_primary tests first.
struct HeifParts {
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    ~HeifParts() {
        if (image != nullptr) heif_image_release(image);
        if (handle != nullptr) heif_image_handle_release(handle);
        if (context != nullptr) heif_context_free(context);
    }
};

// The code is tested before the subcode, so an allocation error is no_memory whatever its subcode
// says.
PictureStatus status_of(const heif_error& e) {
    if (e.code == heif_error_Memory_allocation_error) return PictureStatus::no_memory;
    if (e.subcode == heif_suberror_Security_limit_exceeded) return PictureStatus::too_large;
    return PictureStatus::unreadable;
}

// Returns a copy, so the text outlives the libheif objects. A null or empty message gets the fixed
// words instead.
std::string words(const heif_error& e) {
    return e.message != nullptr && *e.message != '\0' ? e.message : "libheif gave no reason";
}

// The primary image's handle, its size checked against the limits.
HeaderCheck open_primary(HeifParts& heif, const std::uint8_t* data, std::size_t size, HeaderFacts& facts) {
    if (heif.context == nullptr) return {PictureStatus::no_memory, "libheif could not start"};
    // Set before the read, so that the limit already holds while libheif parses the file.
    heif_context_set_maximum_image_size_limit(heif.context, static_cast<int>(picture_max_side));
    // The context reads `data` in place, so those bytes must stay valid until the context is
    // freed.
    heif_error e = heif_context_read_from_memory_without_copy(heif.context, data, size, nullptr);
    // Runs only after a good read, so the one test below covers both calls.
    if (e.code == heif_error_Ok) e = heif_context_get_primary_image_handle(heif.context, &heif.handle);
    if (e.code != heif_error_Ok) return {status_of(e), words(e)};
    const int w = heif_image_handle_get_width(heif.handle), h = heif_image_handle_get_height(heif.handle);
    if (w <= 0 || h <= 0)
        return {PictureStatus::unreadable,
                "the primary image is " + std::to_string(w) + " x " + std::to_string(h) + " pixels"};
    // Stored before the limits are checked, so the caller learns the size even of a picture
    // refused as too large.
    facts.width = static_cast<std::uint32_t>(w);
    facts.height = static_cast<std::uint32_t>(h);
    return check_picture_size(facts.width, facts.height);
}

// Passed to finish_picture with the HeifParts as a plain pointer. Setting the image to null keeps
// the destructor, or a second call, from releasing it again.
void release_heif(void* parts) {
    HeifParts& heif = *static_cast<HeifParts*>(parts);
    if (heif.image != nullptr) heif_image_release(heif.image);
    heif.image = nullptr;
}

} // namespace

// AVIF first: an AVIF file often lists mif1 too.
HeaderCheck read_heif_header(const std::uint8_t* data, std::size_t size, HeaderFacts& facts) {
    // Only the boxes are parsed, no pixels decoded; the context and handle are released on return
    // and just `facts` remains.
    HeifParts heif;
    return open_primary(heif, data, size, facts);
}

// Checks the header, decodes, gives back the file's memory, then checks the decoded plane before
// its rows go to finish_picture. Every early return leaves the clean-up to HeifParts.
PictureResult load_heif(PictureFormat format, Image& image, Palette& palette, const std::uint8_t* data,
                        std::size_t size, MallocBlock* file, const PictureNeeds& needs) {
    PictureResult result;
    result.format = format;
    HeifParts heif;
    HeaderFacts facts;
    take_check(result, open_primary(heif, data, size, facts));
    if (result.status != PictureStatus::ok) return result;
    const bool alpha = heif_image_handle_has_alpha_channel(heif.handle) != 0;
    heif_decoding_options* options = heif_decoding_options_alloc();
    if (options == nullptr) return failed(result, PictureStatus::no_memory, "libheif could not start");
    options->ignore_transformations = 0; // rotation and mirroring stand the picture upright
    const heif_error e =
        heif_decode_image(heif.handle, &heif.image, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options);
    // Freed before the error is looked at, so that both outcomes release the options.
    heif_decoding_options_free(options);
    if (e.code != heif_error_Ok) return failed(result, status_of(e), words(e));
    // The handle's bytes are no longer needed once the image is decoded.
    heif_image_handle_release(heif.handle);
    heif.handle = nullptr;
    // The context must go before the file block is reset, because it refers to those bytes.
    // Nothing below reads `data`.
    heif_context_free(heif.context);
    heif.context = nullptr;
    if (file != nullptr) file->reset();
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(heif.image, heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(heif.image, heif_channel_interleaved);
    const int h = heif_image_get_height(heif.image, heif_channel_interleaved);
    // A row needs at least 4 bytes a pixel with alpha and 3 without: at 100 pixels wide, a stride
    // under 400 or 300 is refused, since reading a row would run past it. Stride may be larger, as
    // rows can be padded.
    if (plane == nullptr || w <= 0 || h <= 0 || stride < w * (alpha ? 4 : 3) ||
        heif_image_get_bits_per_pixel_range(heif.image, heif_channel_interleaved) != 8)
        return failed(result, PictureStatus::unreadable, "libheif gave no 8-bit RGB picture");
    // The size after the transformations, as the header gave it (a file
    // whose coded picture disagrees with its own boxes is refused).
    if (static_cast<std::uint32_t>(w) != facts.width || static_cast<std::uint32_t>(h) != facts.height)
        return failed(result, PictureStatus::unreadable,
                      "the decoder gave " + std::to_string(w) + " x " + std::to_string(h) +
                          " pixels for a header of " + std::to_string(facts.width) + " x " +
                          std::to_string(facts.height));
    result.original_width = static_cast<std::uint32_t>(w);
    result.original_height = static_cast<std::uint32_t>(h);
    const BufferRows rows(plane, static_cast<std::size_t>(stride), static_cast<std::uint32_t>(w),
                          alpha ? 4 : 3, alpha);
    // The plane belongs to heif.image, so `rows` must not be read once release_heif has run.
    // `heif` is a local that lives until this call returns, which keeps the pointer to it valid
    // throughout.
    return finish_picture(std::move(result), rows, static_cast<std::uint32_t>(w),
                          static_cast<std::uint32_t>(h), 1, image, palette, release_heif, &heif, needs);
}

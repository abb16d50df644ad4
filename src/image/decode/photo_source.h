#pragma once
// The photo each framing of a JPEG reads, decoded at the DCT scale the
// framing asks for (framing_jpeg_eighths in capture/framing_read.h): the
// file's bytes are kept from the load, and the decodes made, newest first,
// within a budget, so a view that zooms back and forth decodes each scale
// once. Each decode is the one a load for a capture alone makes at that
// scale, so the window captures the same pixels as --keys and the batch.
// Pictures of other formats are read as their load decoded them: the source
// holds nothing for them.
#include <cstddef>
#include <cstdint>
#include <list>

#include "base/file_bytes.h"
#include "image/decode/decode_picture.h"
#include "image/image.h"

class PhotoSource {
  public:
    // Decodes kept at once, in bytes of photo: what a 12 MP photo at full
    // scale and its smaller scales take, and a 108 MP one's largest (3/8).
    static constexpr std::size_t kept_bytes = std::size_t{64} << 20;

    PhotoSource() = default;
    PhotoSource(const PhotoSource&) = delete;
    PhotoSource& operator=(const PhotoSource&) = delete;

    // load_picture, keeping a JPEG's bytes for the decodes to come; `image`
    // must outlive the source (its photo is read when at the scale asked).
    PictureResult load(Image& image, Palette& palette, const char* path, const PictureNeeds& needs);
    bool holds_jpeg() const { return jpeg_; }
    // The photo decoded at M/8 (1..8), upright: the load's own when it is at
    // that scale, else a kept decode or a new one. Null when the decode
    // fails (no memory); the caller keeps what it showed.
    const Image* photo_at(int eighths);
    // Whether photo_at(eighths) would return at once, with no decode.
    bool ready(int eighths) const;

  private:
    struct Decode {
        int eighths = 0;
        Image image;
    };
    std::size_t decode_bytes(int eighths) const;
    void keep_within(std::size_t budget);

    FileBytes file_;
    bool jpeg_ = false;
    std::uint32_t width_ = 0, height_ = 0; // upright, in the file
    const Image* loaded_ = nullptr;
    std::list<Decode> kept_; // newest first
};

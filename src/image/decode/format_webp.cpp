// WebP: recognised by its RIFF form; the first chunk checked before the
// decoder sees the file.
#include <cstring>

#include "image/decode/private/formats.h"
#include "image/decode/private/header_bytes.h"

// RIFF, WEBP, then the first chunk: a lossy frame, a lossless one or the
// extended header with the canvas size.
HeaderCheck read_webp_header(const std::uint8_t* d, std::size_t size, HeaderFacts& facts) {
    // The size test comes first so that both compares stay inside the buffer; the RIFF length in
    // bytes 4 to 7 is not checked.
    if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WEBP", 4) != 0)
        return failure("no RIFF WEBP signature", PictureStatus::unreadable);
    // The form takes 12 bytes and the chunk's tag and length 8 more, so past this test `size - 20`
    // cannot wrap.
    if (size < 20) return failure("the file ends before the first chunk", PictureStatus::unreadable);
    const std::uint8_t* c = d + 20;
    const std::size_t avail = size - 20;
    if (std::memcmp(d + 12, "VP8 ", 4) == 0) {
        if (avail < 10)
            return failure("the file ends inside the VP8 frame header", PictureStatus::unreadable);
        // Bit 0 is clear on a key frame, the only kind that carries the start code and size read
        // below.
        if (c[0] & 1) return failure("the VP8 frame is not a key frame", PictureStatus::unreadable);
        if (c[3] != 0x9D || c[4] != 0x01 || c[5] != 0x2A)
            return failure("no VP8 start code", PictureStatus::unreadable);
        // The top two bits of each field are a scaling hint, not size.
        return size_found(le16(c + 6) & 0x3FFFu, le16(c + 8) & 0x3FFFu, facts);
    }
    if (std::memcmp(d + 12, "VP8L", 4) == 0) {
        if (avail < 5) return failure("the file ends inside the VP8L header", PictureStatus::unreadable);
        if (c[0] != 0x2F) return failure("no VP8L signature", PictureStatus::unreadable);
        // Both sides are stored less one, 14 bits each: 0x77C27F gives 639 and 479, so 640 x 480.
        const std::uint32_t bits = le32(c + 1);
        return size_found((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, facts);
    }
    if (std::memcmp(d + 12, "VP8X", 4) == 0) {
        if (avail < 10) return failure("the file ends inside the VP8X header", PictureStatus::unreadable);
        // Size goes before the animation flag, so an oversized animation is reported as too large.
        if (HeaderCheck s = size_found(le24(c + 4) + 1, le24(c + 7) + 1, facts); !s) return s;
        if (c[0] & 0x02)
            return failure("an animated WebP (only still pictures are read)", PictureStatus::unreadable);
        return {};
    }
    return failure("the first chunk is not VP8, VP8L or VP8X", PictureStatus::unreadable);
}

// Null or short input gives false, since `starts` checks both.
bool recognise_webp(const std::uint8_t* b, std::size_t n) {
    return starts(b, n, "RIFF", 4) && starts(b, n, "WEBP", 4, 8);
}

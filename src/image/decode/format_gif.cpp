// GIF: recognised by its signature; the screen, the first image and its
// LZW codes walked before the decoder sees the file.
#include <cstring>

#include "image/decode/private/formats.h"
#include "image/decode/private/header_bytes.h"

namespace {

// GIF image data: sub-blocks of LZW codes. The decoder stops quietly where
// the data stops and leaves the rest of the picture at index 0, so the codes
// are walked here (their lengths only) to see that they cover every pixel.
class SubBlockBits {
  public:
    // Reading starts at `at`, which must be the length byte of the first sub-block. The bytes are
    // borrowed, so they must outlive the reader.
    SubBlockBits(const std::uint8_t* d, std::size_t size, std::size_t at) : d_(d), size_(size), at_(at) {}
    // The next `width` bits, least significant first; -1 when the data ends.
    int read(int width) {
        // New bytes go in above the bits still waiting. Codes are at most 12 bits wide, so bits_
        // never holds more than 11 + 8 = 19 of its 32 bits. For a first code of width 9, two bytes
        // are taken and 7 bits stay for the next one.
        while (have_ < width) {
            const int byte = next_byte();
            if (byte < 0) return -1;
            bits_ |= static_cast<std::uint32_t>(byte) << have_;
            have_ += 8;
        }
        const int code = static_cast<int>(bits_ & ((1u << width) - 1));
        bits_ >>= width;
        have_ -= width;
        return code;
    }

  private:
    // The decoder reads each sub-block whole or not at all, so a block cut
    // short by the end of the file counts as missing.
    int next_byte() {
        while (left_ == 0) {
            // A block needs its length byte as well as its data, hence >=: with 5 bytes left, a
            // length of 4 fits and 5 does not. A length of 0 ends the data. ended_ makes later
            // calls fail too, so nothing past the end is taken for codes.
            if (ended_ || at_ >= size_ || d_[at_] == 0 || d_[at_] >= size_ - at_) {
                ended_ = true;
                return -1;
            }
            left_ = d_[at_++];
        }
        --left_;
        return d_[at_++];
    }
    const std::uint8_t* d_;
    std::size_t size_, at_;
    std::size_t left_ = 0;
    bool ended_ = false;
    std::uint32_t bits_ = 0;
    int have_ = 0;
};

// Follows the LZW table without building any strings: length[c] is how many pixels code c stands
// for, which is enough to count what the data yields. It succeeds once the count reaches `pixels`
// and looks no further. min_size must be 1 to 11, as read_gif_header checks, so that the first
// free entry lies inside length[].
HeaderCheck check_gif_codes(const std::uint8_t* d, std::size_t size, std::size_t at, int min_size,
                            std::uint64_t pixels) {
    SubBlockBits bits(d, size, at);
    const int clear = 1 << min_size, end = clear + 1;
    std::uint16_t length[4096];
    for (int i = 0; i < clear; ++i) length[i] = 1;
    // For min_size 2, codes 0 to 3 are single pixels, 4 clears, 5 ends, 6 is the first free entry
    // and codes start 3 bits wide. A previous of -1 means no code since the last clear.
    int next = clear + 2, width = min_size + 1, previous = -1;
    std::uint64_t count = 0;
    while (count < pixels) {
        const int code = bits.read(width);
        if (code < 0 || code == end) break;
        if (code == clear) {
            next = clear + 2;
            width = min_size + 1;
            previous = -1;
            continue;
        }
        // The first code after a clear has no predecessor to extend, so it adds no entry and must
        // be a single pixel.
        if (previous < 0) {
            if (code > clear)
                return failure("the image data starts with an undefined LZW code", PictureStatus::unreadable);
            ++count;
            previous = code;
            continue;
        }
        std::uint32_t n;
        if (code < clear || (code > end && code < next)) {
            n = length[code];
        } else if (code == next && next < 4096) {
            // The code names the entry about to be made, the previous string plus one pixel. With
            // min_size 2, code 1 gives 1 pixel and a following 6 gives 2, so 3 in all.
            n = length[previous] + 1u;
        } else {
            return failure("the image data holds an undefined LZW code", PictureStatus::unreadable);
        }
        count += n;
        // The new entry extends the previous code's string, so it must be made before previous
        // changes. With min_size 2, filling entry 7 brings next to 8 and codes grow to 4 bits. A
        // full table stays as it is until a clear code.
        if (next < 4096) {
            length[next] = static_cast<std::uint16_t>(length[previous] + 1);
            ++next;
            if (next == (1 << width) && width < 12) ++width;
        }
        previous = code;
    }
    if (count < pixels)
        return failure("the image data ends after " + std::to_string(count) + " of " +
                           std::to_string(pixels) + " pixels",
                       PictureStatus::unreadable);
    return {};
}

} // namespace

HeaderCheck read_gif_header(const std::uint8_t* d, std::size_t size, HeaderFacts& facts) {
    if (size < 6 || (std::memcmp(d, "GIF87a", 6) != 0 && std::memcmp(d, "GIF89a", 6) != 0))
        return failure("no GIF87a or GIF89a signature", PictureStatus::unreadable);
    if (size < 13) return failure("the file ends inside the screen descriptor", PictureStatus::unreadable);
    if (HeaderCheck s = check_picture_size(le16(d + 6), le16(d + 8)); !s) return s;
    std::size_t at = 13;
    int global_entries = 0;
    if (d[10] & 0x80) {
        // A size field of 7 gives 256 entries, so 768 bytes, and at moves from 13 to 781.
        global_entries = 2 << (d[10] & 7);
        at += 3 * static_cast<std::size_t>(global_entries);
        if (at > size)
            return failure("the file ends inside the global colour table", PictureStatus::unreadable);
    }
    const std::string cut = "the file ends before the first image";
    for (;;) {
        if (at >= size) return failure(cut, PictureStatus::unreadable);
        const std::uint8_t introducer = d[at++];
        if (introducer == 0x3B) return failure("no image before the trailer", PictureStatus::unreadable);
        if (introducer == 0x21) {
            if (at >= size) return failure(cut, PictureStatus::unreadable);
            ++at; // label
            for (;;) {
                if (at >= size) return failure(cut, PictureStatus::unreadable);
                const std::size_t n = d[at++];
                if (n == 0) break;
                if (n > size - at) return failure(cut, PictureStatus::unreadable);
                at += n;
            }
            continue;
        }
        if (introducer != 0x2C) continue; // the decoder skips stray bytes too
        if (size - at < 9)
            return failure("the file ends inside the image descriptor", PictureStatus::unreadable);
        const std::uint32_t w = le16(d + at + 4), h = le16(d + at + 6);
        const std::uint8_t flags = d[at + 8];
        at += 9;
        if (HeaderCheck s = size_found(w, h, facts); !s) return s;
        facts.gif.table_entries = global_entries;
        if (flags & 0x80) {
            // A local table takes the place of the global one, so its count overwrites the global
            // count.
            facts.gif.table_entries = 2 << (flags & 7);
            at += 3 * static_cast<std::size_t>(facts.gif.table_entries);
            if (at > size)
                return failure("the file ends inside the local colour table", PictureStatus::unreadable);
        }
        if (at >= size) return failure("the file ends before the image data", PictureStatus::unreadable);
        const int min_size = d[at++];
        if (min_size < 1 || min_size > 11)
            return failure("an LZW code size of " + std::to_string(min_size), PictureStatus::unreadable);
        return check_gif_codes(d, size, at, min_size, std::uint64_t{w} * h);
    }
}

bool recognise_gif(const std::uint8_t* b, std::size_t n) {
    return starts(b, n, "GIF87a", 6) || starts(b, n, "GIF89a", 6);
}

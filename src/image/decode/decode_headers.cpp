// Formats by their first bytes, and each format's header read by hand before
// any decoder sees the file: the size it claims, and the structure that
// tells a truncated or malformed file from a whole one.
#include <algorithm>
#include <cstring>

#include "image/decode/decode_parts.h"

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le24(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16;
}
std::uint32_t le32(const std::uint8_t* p) { return le24(p) | std::uint32_t{p[3]} << 24; }

const std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

HeaderCheck fail(std::string text) { return {PictureStatus::unreadable, std::move(text)}; }

HeaderCheck check_size(std::uint32_t w, std::uint32_t h) { return check_picture_size(w, h); }

// `jpeg`: the format's own limit only; the scaled decode is checked later.
HeaderCheck size_found(std::uint32_t w, std::uint32_t h, HeaderFacts& facts, bool jpeg = false) {
    if (w == 0 || h == 0)
        return fail("the header gives a size of " + std::to_string(w) + " x " + std::to_string(h));
    facts.width = w;
    facts.height = h;
    if (jpeg) return {}; // 16 bits a side
    return check_picture_size(w, h);
}

// IHDR first, then every chunk up to IEND, each whole: the decoder's reads
// must never meet the end of the file (SDL2_image 2.6 ignores a short read,
// and libpng then sees the same bytes again and again, for ever). On the
// way: tRNS, iCCP, and the IDAT data, which must be long enough to hold the
// picture at deflate's best ratio (1032 to 1), so that a short file
// claiming a large picture is refused before the decoder allocates it.
// libpng refuses damaged data itself.
constexpr std::uint64_t deflate_best_ratio = 1032;

HeaderCheck read_png(const std::uint8_t* d, std::size_t size, HeaderFacts& facts) {
    if (size < 8 || std::memcmp(d, png_signature, 8) != 0) return fail("no PNG signature");
    if (size < 33) return fail("the file ends inside the IHDR chunk");
    if (be32(d + 8) != 13 || std::memcmp(d + 12, "IHDR", 4) != 0)
        return fail("the first chunk is not a 13-byte IHDR");
    const std::uint32_t w = be32(d + 16), h = be32(d + 20);
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return fail("the IHDR size is out of range");
    facts.png_bit_depth = d[24];
    facts.png_colour_type = d[25];
    if (HeaderCheck s = size_found(w, h, facts); !s) return s;
    std::uint64_t at = 33, image_data = 0;
    bool seen_data = false;
    for (;;) {
        if (at + 12 > size) return fail("the file ends before the IEND chunk");
        const std::uint32_t length = be32(d + at);
        if (length > 0x7FFFFFFF) return fail("a chunk length is out of range");
        const std::uint8_t* type = d + at + 4;
        if (length > size - (at + 12))
            return fail("the file ends inside a " + std::string(reinterpret_cast<const char*>(type), 4) +
                        " chunk");
        if (std::memcmp(type, "IEND", 4) == 0) break;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            image_data += length;
            seen_data = true;
        } else if (!seen_data && std::memcmp(type, "tRNS", 4) == 0) {
            const std::uint8_t* v = d + at + 8;
            if (facts.png_colour_type == 0 && length >= 2) {
                facts.png_has_trns = true;
                facts.png_trns[0] = be16(v);
            } else if (facts.png_colour_type == 2 && length >= 6) {
                facts.png_has_trns = true;
                for (int k = 0; k < 3; ++k) facts.png_trns[k] = be16(v + 2 * k);
            }
        } else if (!seen_data && std::memcmp(type, "iCCP", 4) == 0 && facts.png_iccp_size == 0) {
            // Colour profiles are not applied; left out, libpng cannot print
            // its warnings about them on standard error.
            facts.png_iccp_at = static_cast<std::size_t>(at);
            facts.png_iccp_size = 12 + std::size_t{length};
        }
        at += std::uint64_t{12} + length;
    }
    static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
    const int samples = facts.png_colour_type <= 6 ? channels[facts.png_colour_type] : 0;
    const std::uint64_t row_bytes = (std::uint64_t{w} * samples * facts.png_bit_depth + 7) / 8;
    if (row_bytes * h > (image_data + 64) * deflate_best_ratio)
        return fail("the image data (" + std::to_string(image_data) + " bytes) is too short for " +
                    std::to_string(w) + " x " + std::to_string(h) + " pixels");
    return {};
}

// The marker segments from SOI to EOI, stepping over the entropy-coded data
// of each scan, so that a file cut short never reaches the decoder (which
// would fill the missing part in grey).
constexpr int max_jpeg_scans = 256;

bool is_sof(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

HeaderCheck read_jpeg(const std::uint8_t* d, std::size_t size, HeaderFacts& facts) {
    if (size < 3 || d[0] != 0xFF || d[1] != 0xD8) return fail("no JPEG start-of-image marker");
    const std::string cut = "the file ends before the end-of-image marker";
    std::size_t at = 2;
    bool have_frame = false;
    int scans = 0;
    for (;;) {
        // Stray bytes before a marker are skipped, as the decoder does.
        while (at < size && d[at] != 0xFF) ++at;
        while (at < size && d[at] == 0xFF) ++at;
        if (at >= size) return fail(cut);
        const std::uint8_t marker = d[at++];
        if (marker == 0xD9) {
            if (!have_frame) return fail("no frame header before the end-of-image marker");
            if (scans == 0) return fail("no scan before the end-of-image marker");
            return {};
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD8) return fail("a second start-of-image marker");
        if (at + 2 > size) return fail(cut);
        const std::size_t length = be16(d + at);
        if (length < 2) return fail("a marker segment shorter than its length field");
        if (length > size - at) return fail(cut);
        const std::uint8_t* payload = d + at + 2;
        const std::size_t payload_size = length - 2;
        at += length;
        if (is_sof(marker) && !have_frame) {
            if (payload_size < 6) return fail("a frame header too short for its size");
            have_frame = true;
            facts.jpeg_huffman = marker < 0xC9;
            const std::uint32_t h = be16(payload + 1), w = be16(payload + 3);
            if (h == 0) return fail("a height of 0 (set later by a DNL marker) is not supported");
            if (HeaderCheck s = size_found(w, h, facts, true); !s) return s;
        } else if (marker == 0xE1 && facts.exif == nullptr && payload_size >= 6 &&
                   std::memcmp(payload, "Exif\0\0", 6) == 0) {
            facts.exif = payload;
            facts.exif_size = payload_size;
        } else if (marker == 0xDA) {
            if (!have_frame) return fail("a scan before the frame header");
            if (++scans > max_jpeg_scans)
                return fail("more than " + std::to_string(max_jpeg_scans) + " scans");
            // Entropy-coded data runs to the next marker other than a stuffed
            // 0xFF00 or a restart marker.
            const std::size_t data_start = at;
            for (;;) {
                const void* ff = at < size ? std::memchr(d + at, 0xFF, size - at) : nullptr;
                if (ff == nullptr) return fail(cut);
                const std::size_t p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - d);
                if (p + 1 >= size) return fail(cut);
                const std::uint8_t next = d[p + 1];
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    at = p + 2;
                } else if (next == 0xFF) {
                    at = p + 1;
                } else {
                    at = p;
                    break;
                }
            }
            facts.jpeg_scan_bytes += at - data_start;
        }
    }
}

// GIF image data: sub-blocks of LZW codes. The decoder stops quietly where
// the data stops and leaves the rest of the picture at index 0, so the codes
// are walked here (their lengths only) to see that they cover every pixel.
class SubBlockBits {
  public:
    SubBlockBits(const std::uint8_t* d, std::size_t size, std::size_t at) : d_(d), size_(size), at_(at) {}
    // The next `width` bits, least significant first; -1 when the data ends.
    int read(int width) {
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

HeaderCheck check_gif_codes(const std::uint8_t* d, std::size_t size, std::size_t at, int min_size,
                            std::uint64_t pixels) {
    SubBlockBits bits(d, size, at);
    const int clear = 1 << min_size, end = clear + 1;
    std::uint16_t length[4096];
    for (int i = 0; i < clear; ++i) length[i] = 1;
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
        if (previous < 0) {
            if (code > clear) return fail("the image data starts with an undefined LZW code");
            ++count;
            previous = code;
            continue;
        }
        std::uint32_t n;
        if (code < clear || (code > end && code < next)) {
            n = length[code];
        } else if (code == next && next < 4096) {
            n = length[previous] + 1u;
        } else {
            return fail("the image data holds an undefined LZW code");
        }
        count += n;
        if (next < 4096) {
            length[next] = static_cast<std::uint16_t>(length[previous] + 1);
            ++next;
            if (next == (1 << width) && width < 12) ++width;
        }
        previous = code;
    }
    if (count < pixels)
        return fail("the image data ends after " + std::to_string(count) + " of " + std::to_string(pixels) +
                    " pixels");
    return {};
}

HeaderCheck read_gif(const std::uint8_t* d, std::size_t size, HeaderFacts& facts) {
    if (size < 6 || (std::memcmp(d, "GIF87a", 6) != 0 && std::memcmp(d, "GIF89a", 6) != 0))
        return fail("no GIF87a or GIF89a signature");
    if (size < 13) return fail("the file ends inside the screen descriptor");
    if (HeaderCheck s = check_size(le16(d + 6), le16(d + 8)); !s) return s;
    std::size_t at = 13;
    int global_entries = 0;
    if (d[10] & 0x80) {
        global_entries = 2 << (d[10] & 7);
        at += 3 * static_cast<std::size_t>(global_entries);
        if (at > size) return fail("the file ends inside the global colour table");
    }
    const std::string cut = "the file ends before the first image";
    for (;;) {
        if (at >= size) return fail(cut);
        const std::uint8_t introducer = d[at++];
        if (introducer == 0x3B) return fail("no image before the trailer");
        if (introducer == 0x21) {
            if (at >= size) return fail(cut);
            ++at; // label
            for (;;) {
                if (at >= size) return fail(cut);
                const std::size_t n = d[at++];
                if (n == 0) break;
                if (n > size - at) return fail(cut);
                at += n;
            }
            continue;
        }
        if (introducer != 0x2C) continue; // the decoder skips stray bytes too
        if (size - at < 9) return fail("the file ends inside the image descriptor");
        const std::uint32_t w = le16(d + at + 4), h = le16(d + at + 6);
        const std::uint8_t flags = d[at + 8];
        at += 9;
        if (HeaderCheck s = size_found(w, h, facts); !s) return s;
        facts.gif_table_entries = global_entries;
        if (flags & 0x80) {
            facts.gif_table_entries = 2 << (flags & 7);
            at += 3 * static_cast<std::size_t>(facts.gif_table_entries);
            if (at > size) return fail("the file ends inside the local colour table");
        }
        if (at >= size) return fail("the file ends before the image data");
        const int min_size = d[at++];
        if (min_size < 1 || min_size > 11) return fail("an LZW code size of " + std::to_string(min_size));
        return check_gif_codes(d, size, at, min_size, std::uint64_t{w} * h);
    }
}

// BITMAPCOREHEADER (12 bytes) or BITMAPINFOHEADER and its successors (40 or
// more); the decoder refuses short pixel data itself.
HeaderCheck read_bmp(const std::uint8_t* d, std::size_t size, HeaderFacts& facts) {
    if (size < 2 || d[0] != 'B' || d[1] != 'M') return fail("no BM signature");
    if (size < 34) return fail("the file ends inside the headers");
    const std::uint32_t info = le32(d + 14);
    std::int64_t w, h;
    if (info == 12) {
        w = le16(d + 18);
        h = le16(d + 20);
    } else if (info >= 40) {
        w = static_cast<std::int32_t>(le32(d + 18));
        h = static_cast<std::int32_t>(le32(d + 22));
    } else {
        return fail("an info header of " + std::to_string(info) + " bytes");
    }
    if (w <= 0 || h == 0)
        return fail("the header gives a size of " + std::to_string(w) + " x " + std::to_string(h));
    if (h < 0) h = -h; // top-down rows; -2^31 still fits 32 bits unsigned
    if (HeaderCheck s = size_found(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), facts); !s)
        return s;
    // Uncompressed rows (BI_RGB, BI_BITFIELDS) have a known length; a file
    // too short for them is refused before the decoder allocates the picture.
    const std::uint32_t compression = info == 12 ? 0 : le32(d + 30);
    const std::uint32_t bits = info == 12 ? le16(d + 24) : le16(d + 28);
    if ((compression == 0 || compression == 3) && bits != 0 && bits <= 32) {
        const std::uint64_t row = (std::uint64_t(w) * bits + 31) / 32 * 4;
        const std::uint64_t offset = le32(d + 10);
        if (offset + row * std::uint64_t(h) > size + std::uint64_t{row})
            return fail("the file is too short for its " + std::to_string(w) + " x " + std::to_string(h) +
                        " pixels");
    }
    return {};
}

// RIFF, WEBP, then the first chunk: a lossy frame, a lossless one or the
// extended header with the canvas size.
HeaderCheck read_webp(const std::uint8_t* d, std::size_t size, HeaderFacts& facts) {
    if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WEBP", 4) != 0)
        return fail("no RIFF WEBP signature");
    if (size < 20) return fail("the file ends before the first chunk");
    const std::uint8_t* c = d + 20;
    const std::size_t avail = size - 20;
    if (std::memcmp(d + 12, "VP8 ", 4) == 0) {
        if (avail < 10) return fail("the file ends inside the VP8 frame header");
        if (c[0] & 1) return fail("the VP8 frame is not a key frame");
        if (c[3] != 0x9D || c[4] != 0x01 || c[5] != 0x2A) return fail("no VP8 start code");
        return size_found(le16(c + 6) & 0x3FFFu, le16(c + 8) & 0x3FFFu, facts);
    }
    if (std::memcmp(d + 12, "VP8L", 4) == 0) {
        if (avail < 5) return fail("the file ends inside the VP8L header");
        if (c[0] != 0x2F) return fail("no VP8L signature");
        const std::uint32_t bits = le32(c + 1);
        return size_found((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, facts);
    }
    if (std::memcmp(d + 12, "VP8X", 4) == 0) {
        if (avail < 10) return fail("the file ends inside the VP8X header");
        if (HeaderCheck s = size_found(le24(c + 4) + 1, le24(c + 7) + 1, facts); !s) return s;
        if (c[0] & 0x02) return fail("an animated WebP (only still pictures are read)");
        return {};
    }
    return fail("the first chunk is not VP8, VP8L or VP8X");
}

// Grey, RGB or CMYK with a few extra planes (alpha and the like).
constexpr std::uint32_t max_tiff_samples = 8;

// TIFF: the first directory's width, length and orientation. The decoder
// checks the strips and tiles itself.
HeaderCheck read_tiff(const std::uint8_t* d, std::size_t size, HeaderFacts& facts) {
    if (size < 8 || !recognise_tiff(d, size)) return fail("no TIFF signature");
    const bool little = d[0] == 'I';
    auto u16 = [&](std::size_t at) { return little ? le16(d + at) : be16(d + at); };
    auto u32 = [&](std::size_t at) { return little ? le32(d + at) : be32(d + at); };
    const std::uint64_t ifd = u32(4);
    if (ifd < 8 || ifd + 2 > size) return fail("the first directory is outside the file");
    const std::uint32_t entries = u16(static_cast<std::size_t>(ifd));
    if (ifd + 2 + std::uint64_t{entries} * 12 > size) return fail("the file ends inside the first directory");
    std::uint32_t w = 0, h = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t e = static_cast<std::size_t>(ifd + 2 + std::uint64_t{i} * 12);
        const std::uint16_t tag = u16(e), type = u16(e + 2);
        // The size given twice: which one the decoder takes is its own
        // choice, so the limits could not be checked against it.
        if ((tag == 256 && w != 0) || (tag == 257 && h != 0))
            return fail("the first directory gives the picture's width or length twice");
        // A SHORT or LONG value stored in the entry itself.
        if (type != 3 && type != 4) continue;
        const std::uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
        if (tag == 256)
            w = value;
        else if (tag == 257)
            h = value;
        else if (tag == 274 && value >= 1 && value <= 8)
            facts.tiff_orientation = static_cast<int>(value);
        // The decoder sizes its buffers by the samples, not the pixels: a few
        // bytes claiming thousands of samples a pixel would ask for gigabytes.
        else if (tag == 277 && value > max_tiff_samples)
            return fail("more samples per pixel (" + std::to_string(value) + ") than a picture has");
    }
    return size_found(w, h, facts);
}

bool starts(const std::uint8_t* d, std::size_t size, const char* magic, std::size_t length,
            std::size_t at = 0) {
    return d != nullptr && size >= at + length && std::memcmp(d + at, magic, length) == 0;
}

// The brands of an ISO base media file ("ftyp" box first): major, then
// the compatible ones.
bool has_brand(const std::uint8_t* d, std::size_t n, const char* const* brands, std::size_t count) {
    if (!starts(d, n, "ftyp", 4, 4)) return false;
    const std::uint32_t box = be32(d);
    const std::size_t end = std::min<std::size_t>(n, box < 16 ? 16 : box);
    for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) // the minor version is skipped
        for (std::size_t b = 0; b < count; ++b)
            if (std::memcmp(d + at, brands[b], 4) == 0) return true;
    return false;
}

const char* const heic_brands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
const char* const avif_brands[] = {"avif", "avis"};

} // namespace

bool recognise_png(const std::uint8_t* b, std::size_t n) { return starts(b, n, "\x89PNG", 4); }
bool recognise_jpeg(const std::uint8_t* b, std::size_t n) { return starts(b, n, "\xFF\xD8\xFF", 3); }
bool recognise_gif(const std::uint8_t* b, std::size_t n) {
    return starts(b, n, "GIF87a", 6) || starts(b, n, "GIF89a", 6);
}
bool recognise_bmp(const std::uint8_t* b, std::size_t n) { return starts(b, n, "BM", 2); }
bool recognise_webp(const std::uint8_t* b, std::size_t n) {
    return starts(b, n, "RIFF", 4) && starts(b, n, "WEBP", 4, 8);
}
bool recognise_tiff(const std::uint8_t* b, std::size_t n) {
    return starts(b, n, "II*\0", 4) || starts(b, n, "MM\0*", 4);
}
// AVIF first: an AVIF file often lists mif1 too.
bool recognise_avif(const std::uint8_t* b, std::size_t n) { return has_brand(b, n, avif_brands, 2); }
bool recognise_heic(const std::uint8_t* b, std::size_t n) {
    return !recognise_avif(b, n) && has_brand(b, n, heic_brands, 8);
}

HeaderCheck check_picture_size(std::uint32_t w, std::uint32_t h, std::uint32_t max_side) {
    if (w > max_side || h > max_side || std::uint64_t{w} * h > picture_pixel_limit()) {
        return {PictureStatus::too_large, std::to_string(w) + " x " + std::to_string(h) +
                                              " pixels is too large (at most " + std::to_string(max_side) +
                                              " on a side and " + std::to_string(picture_pixel_limit()) +
                                              " in all)"};
    }
    return {};
}

const char* unread_format_name(const std::uint8_t* d, std::size_t n, bool& picture) {
    picture = true;
    if (d == nullptr) n = 0;
    if (starts(d, n, "\xFF\x0A", 2) || starts(d, n, "\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12))
        return "a JPEG XL picture";
    if (starts(d, n, "\0\0\0\x0CjP  \x0D\x0A\x87\x0A", 12) || starts(d, n, "\xFF\x4F\xFF\x51", 4))
        return "a JPEG 2000 picture";
    if (starts(d, n, "qoif", 4)) return "a QOI picture";
    if (starts(d, n, "gimp xcf", 8)) return "a GIMP XCF picture";
    if (starts(d, n, "8BPS", 4)) return "a Photoshop PSD picture";
    if (starts(d, n, "\0\0\1\0", 4) && n >= 6 && (d[4] | d[5]) != 0) return "an ICO icon";
    if (starts(d, n, "\0\0\2\0", 4) && n >= 6 && (d[4] | d[5]) != 0) return "a CUR cursor";
    if (starts(d, n, "\x76\x2F\x31\x01", 4)) return "an OpenEXR picture";
    if (starts(d, n, "#?RADIANCE", 10) || starts(d, n, "#?RGBE", 6)) return "a Radiance HDR picture";
    if (starts(d, n, "DDS ", 4)) return "a DDS texture";
    if (starts(d, n, "FORM", 4) && (starts(d, n, "ILBM", 4, 8) || starts(d, n, "PBM ", 4, 8)))
        return "an IFF ILBM picture";
    if (starts(d, n, "%PDF", 4)) return "a PDF document";
    if (starts(d, n, "<svg", 4) || starts(d, n, "<?xml", 5)) return "an SVG or other XML file";
    if (n >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '7' &&
        (d[2] == ' ' || (d[2] >= '\t' && d[2] <= '\r')))
        return "a Netpbm picture";
    if (starts(d, n, "ftyp", 4, 4)) return "an HEIF or other ISO media file of a kind not read";
    // TGA has no signature at its start; version 2 files end with this.
    if (n >= 18 && std::memcmp(d + n - 18, "TRUEVISION-XFILE.\0", 18) == 0) return "a TGA picture";
    picture = false;
    if (starts(d, n, "**TI85**", 8)) return "a TI-85 calculator file, not a picture";
    return nullptr;
}

const char* picture_format_name(PictureFormat format) {
    switch (format) {
    case PictureFormat::png: return "PNG";
    case PictureFormat::jpeg: return "JPEG";
    case PictureFormat::gif: return "GIF";
    case PictureFormat::bmp: return "BMP";
    case PictureFormat::webp: return "WebP";
    case PictureFormat::tiff: return "TIFF";
    case PictureFormat::heic: return "HEIC";
    case PictureFormat::avif: return "AVIF";
    case PictureFormat::pcx: return "PCX";
    case PictureFormat::other: break;
    }
    return "";
}

HeaderCheck read_picture_header(PictureFormat format, const std::uint8_t* data, std::size_t size,
                                HeaderFacts& facts) {
    facts = HeaderFacts{};
    if (data == nullptr) size = 0;
    switch (format) {
    case PictureFormat::png: return read_png(data, size, facts);
    case PictureFormat::jpeg: return read_jpeg(data, size, facts);
    case PictureFormat::gif: return read_gif(data, size, facts);
    case PictureFormat::bmp: return read_bmp(data, size, facts);
    case PictureFormat::webp: return read_webp(data, size, facts);
    case PictureFormat::tiff: return read_tiff(data, size, facts);
    case PictureFormat::heic:
    case PictureFormat::avif: return read_heif_header(data, size, facts);
    case PictureFormat::pcx:
    case PictureFormat::other: break;
    }
    return fail("not a PNG, JPEG, GIF, BMP, WebP, TIFF, HEIC or AVIF file");
}

PictureHeader check_picture_header(PictureFormat format, const std::uint8_t* data, std::size_t size) {
    HeaderFacts facts;
    PictureHeader header;
    take_check(header, read_picture_header(format, data, size, facts));
    header.width = facts.width;
    header.height = facts.height;
    return header;
}

#include "image/pcx.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/file_bytes.h"

void* (*pcx_block_allocator)(std::size_t size) = std::malloc;

namespace {

constexpr std::size_t header_size = 128;
constexpr std::size_t palette_block = 769; // marker byte 12, then 256 x RGB
constexpr std::uint8_t palette_marker = 12;
constexpr std::uint32_t max_block = 65535; // the block must fit a 16-bit size

// Bytes of the file in memory, read one at a time.
struct ByteSource {
    const std::uint8_t* data = nullptr;
    const std::uint8_t* next = nullptr;
    const std::uint8_t* end = nullptr;
    std::uint64_t size = 0;
};

// The next byte, or -1 at the end.
inline int source_byte(ByteSource& src) {
    if (src.next == src.end) return -1;
    return *src.next++;
}

bool source_seek(ByteSource& src, std::uint64_t offset) {
    if (offset > src.size) return false;
    src.next = src.data + offset;
    return true;
}

// Up to n bytes into out; returns how many there were.
std::size_t source_read(ByteSource& src, std::uint8_t* out, std::size_t n) {
    const std::size_t take = std::min(n, static_cast<std::size_t>(src.end - src.next));
    if (take != 0) std::memcpy(out, src.next, take);
    src.next += take;
    return take;
}

ByteSource memory_source(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr) size = 0;
    ByteSource src;
    src.data = src.next = data;
    src.end = data + size;
    src.size = size;
    return src;
}

struct PcxHeader {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t bytes_per_line = 0;
};

std::uint16_t get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The first 128 bytes as read; bytes past a short file's end are 0.
struct RawHeader {
    std::uint8_t h[header_size] = {};
    std::size_t got = 0;
};

RawHeader read_raw_header(ByteSource& src) {
    RawHeader raw;
    raw.got = source_read(src, raw.h, header_size);
    return raw;
}

// Only the first 12 bytes are required.
bool header_acceptable(const RawHeader& raw) {
    const std::uint8_t* h = raw.h;
    if (raw.got < 4 || h[0] != 0x0A || h[1] != 5 || h[2] != 1 || h[3] != 8) return false;
    // Several colour planes would be a true-colour picture, not palette indices.
    if (h[65] > 1) return false;
    return raw.got >= 12;
}

PcxHeader header_fields(const RawHeader& raw) {
    PcxHeader header;
    header.width = static_cast<std::uint16_t>(get16(raw.h + 8) - get16(raw.h + 4) + 1);
    header.height = static_cast<std::uint16_t>(get16(raw.h + 10) - get16(raw.h + 6) + 1);
    header.bytes_per_line = get16(raw.h + 66);
    return header;
}

// 0 with the dimensions, or 4.
LoadStatus read_pcx_header(ByteSource& src, PcxHeader& header) {
    const RawHeader raw = read_raw_header(src);
    if (!header_acceptable(raw)) return LoadStatus::not_pcx;
    header = header_fields(raw);
    return LoadStatus::ok;
}

// 0 after filling the palette, or 4 with the palette untouched.
LoadStatus read_pcx_palette(ByteSource& src, Palette& palette) {
    if (src.size < palette_block || !source_seek(src, src.size - palette_block)) {
        return LoadStatus::not_pcx;
    }
    if (source_byte(src) != palette_marker) return LoadStatus::not_pcx;
    std::uint8_t rgb[768];
    if (source_read(src, rgb, sizeof rgb) != sizeof rgb) return LoadStatus::not_pcx;
    // The DAC takes 6-bit levels.
    for (std::size_t i = 0; i < sizeof rgb; ++i) palette[i] = static_cast<std::uint8_t>(rgb[i] >> 2);
    return LoadStatus::ok;
}

// Lines are bytes_per_line long when that is more than the width (writers
// pad odd widths to even); only the first `width` bytes of each are kept and a
// run never carries into the next line. An early end leaves the rest 0.
void decode_pixels(ByteSource& src, const PcxHeader& header, std::uint8_t* pixels) {
    const std::size_t width = header.width;
    const std::size_t line_len = std::max<std::size_t>(width, header.bytes_per_line);
    std::uint8_t* const block_end = pixels + width * header.height;
    for (std::uint8_t* row = pixels; row < block_end; row += width) {
        std::size_t c = 0;
        while (c < line_len) {
            int b = source_byte(src);
            if (b >= 0 && b <= 0xC0) { // 0xC0 itself is a pixel, not a run of 0
                if (c < width) row[c] = static_cast<std::uint8_t>(b);
                ++c;
                continue;
            }
            const std::size_t n = static_cast<std::size_t>(b & 0x3F);
            if (b >= 0) b = source_byte(src);
            if (b < 0) {
                std::uint8_t* reached = row + std::min(c, width);
                std::memset(reached, 0, static_cast<std::size_t>(block_end - reached));
                return;
            }
            if (c < width) std::memset(row + c, b, std::min(n, width - c));
            c += n;
        }
    }
}

LoadStatus load_from(ByteSource& src, Image& image, PaletteMode palette_mode, Palette& palette) {
    PcxHeader header;
    if (read_pcx_header(src, header) != LoadStatus::ok) return LoadStatus::not_pcx;
    const std::uint32_t size = std::uint32_t{header.width} * header.height;
    if (size > max_block) return LoadStatus::too_large;
    if (palette_mode != PaletteMode::keep && read_pcx_palette(src, palette) != LoadStatus::ok)
        return LoadStatus::not_pcx;

    // Freed before the new block is taken, so the old and new never both occupy the heap.
    release_image_pixels(image);
    auto* block = static_cast<std::uint8_t*>(pcx_block_allocator(size == 0 ? 1 : size));
    if (block == nullptr) return LoadStatus::no_memory; // the record was emptied above
    image.pixels = block;
    image.width = header.width;
    image.height = header.height;
    image.size = size;
    if (size == 0) {
        block[0] = 0;
        return LoadStatus::ok;
    }
    if (!source_seek(src, header_size)) {
        std::memset(block, 0, size);
        return LoadStatus::ok;
    }
    decode_pixels(src, header, block);
    return LoadStatus::ok;
}

// "307,200"
std::string with_commas(std::uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string depth_text(unsigned bits, unsigned planes) {
    if (bits == 8 && planes > 1)
        return std::to_string(planes) + " colour planes (" + std::to_string(8 * planes) + "-bit)";
    std::string text = std::to_string(bits) + (bits == 1 ? " bit" : " bits") + " per pixel";
    if (planes > 1) text += " in " + std::to_string(planes) + " colour planes";
    const unsigned total = bits * planes;
    if ((bits == 1 || bits == 2 || bits == 4) && total <= 16)
        text += " (" + std::to_string(1u << total) + " colours)";
    return text;
}

// What the header shows that the loader does not take; empty when nothing.
// `convertible` tells whether a converter could make a file that loads.
std::string header_findings(const RawHeader& raw, bool& convertible) {
    convertible = false;
    if (raw.got == 0) return "an empty file";
    const std::uint8_t* h = raw.h;
    if (h[0] != 0x0A) {
        char first[8];
        std::snprintf(first, sizeof first, "0x%02X", h[0]);
        return std::string("not a PCX file (it starts with the byte ") + first + ", not 0x0A)";
    }
    if (raw.got < 12) return "a PCX file cut short inside its header (" + std::to_string(raw.got) + " bytes)";
    std::string found;
    auto add = [&](const std::string& part) { found += (found.empty() ? "" : ", ") + part; };
    if (h[1] != 5) add("version " + std::to_string(h[1]));
    if (h[2] != 1) add("not run-length coded");
    const unsigned planes = std::max<unsigned>(h[65], 1);
    if (h[3] != 8 || planes > 1) add(depth_text(h[3], planes));
    if (found.empty()) return "";
    convertible = true;
    return found;
}

} // namespace

LoadStatus load_pcx(Image& image, const char* path, PaletteMode palette_mode, Palette& palette) {
    const FileBytes file = read_file_bytes(path, pcx_max_file_bytes);
    switch (file.status) {
    case FileStatus::ok: break;
    case FileStatus::no_memory: return LoadStatus::no_memory;
    case FileStatus::too_large: return LoadStatus::too_large;
    case FileStatus::cannot_open: return LoadStatus::cannot_open;
    }
    return load_pcx_memory(image, file.bytes.get(), file.size, palette_mode, palette);
}

PcxFailure describe_pcx_failure(LoadStatus status, const std::uint8_t* data, std::size_t size) {
    PcxFailure failure;
    failure.status = status;
    if (status == LoadStatus::ok || status == LoadStatus::cannot_open) return failure;
    ByteSource src = memory_source(data, size);
    const RawHeader raw = read_raw_header(src);
    if (!header_acceptable(raw)) {
        if (status == LoadStatus::not_pcx) failure.reason = header_findings(raw, failure.copy_advised);
        return failure;
    }
    const PcxHeader header = header_fields(raw);
    const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
    const std::string dimensions = std::to_string(header.width) + " x " + std::to_string(header.height);
    Palette scratch{};
    if (pixels > max_block) {
        if (status == LoadStatus::too_large) {
            failure.reason =
                dimensions + " = " + with_commas(pixels) + " pixels; at most " + with_commas(max_block);
            failure.copy_advised = true;
        }
    } else if (status == LoadStatus::no_memory) {
        failure.reason = "no memory for a " + dimensions + " picture (" + with_commas(pixels) + " bytes)";
    } else if (status == LoadStatus::not_pcx && read_pcx_palette(src, scratch) != LoadStatus::ok) {
        failure.reason = "no 256-colour palette at the end";
        if (src.size >= palette_block && source_seek(src, src.size - palette_block)) {
            const int marker = source_byte(src);
            if (marker >= 0)
                failure.reason +=
                    " (the byte 769 bytes before the end is " + std::to_string(marker) + ", not 12)";
        }
        failure.copy_advised = true;
    }
    return failure;
}

LoadStatus load_pcx_memory(Image& image, const std::uint8_t* data, std::size_t size, PaletteMode palette_mode,
                           Palette& palette) {
    ByteSource src = memory_source(data, size);
    return load_from(src, image, palette_mode, palette);
}

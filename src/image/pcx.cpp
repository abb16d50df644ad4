#include "image/pcx.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void* (*pcx_block_allocator)(std::size_t size) = std::malloc;

namespace {

constexpr std::size_t header_size = 128;
constexpr std::size_t palette_block = 769; // marker byte 12, then 256 x RGB
constexpr std::uint8_t palette_marker = 12;
constexpr std::uint32_t max_block = 65535; // the block must fit a 16-bit size
constexpr std::size_t file_buffer_size = 32768;

// Bytes of a file or of a memory buffer, read one at a time from a window.
// For a file the window is a buffer refilled by read(); for memory it is the
// whole buffer and a refill has nothing more to give.
struct ByteSource {
    const std::uint8_t* next = nullptr;
    const std::uint8_t* end = nullptr;
    const std::uint8_t* window = nullptr; // first byte of the window
    std::uint64_t window_offset = 0;      // file offset of `window`
    std::uint64_t size = 0;               // total size
    int fd = -1;                          // -1: memory
    std::uint8_t* buffer = nullptr;       // file only, file_buffer_size bytes
};

bool source_refill(ByteSource& src) {
    if (src.fd < 0) return false;
    const std::uint64_t offset = src.window_offset + static_cast<std::uint64_t>(src.end - src.window);
    ssize_t got;
    do {
        got = ::read(src.fd, src.buffer, file_buffer_size);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return false; // a read error ends the data like the end of the file
    src.window = src.next = src.buffer;
    src.end = src.buffer + got;
    src.window_offset = offset;
    return true;
}

// The next byte, or -1 at the end.
inline int source_byte(ByteSource& src) {
    if (src.next == src.end && !source_refill(src)) return -1;
    return *src.next++;
}

bool source_seek(ByteSource& src, std::uint64_t offset) {
    if (offset > src.size) return false;
    const std::uint64_t window_len = static_cast<std::uint64_t>(src.end - src.window);
    if (offset >= src.window_offset && offset <= src.window_offset + window_len) {
        src.next = src.window + (offset - src.window_offset);
        return true;
    }
    if (src.fd < 0) return false; // memory: the window is the whole buffer
    if (::lseek(src.fd, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    src.window = src.next = src.end = src.buffer;
    src.window_offset = offset;
    return true;
}

// Up to n bytes into out; returns how many there were.
std::size_t source_read(ByteSource& src, std::uint8_t* out, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (src.next == src.end && !source_refill(src)) break;
        const std::size_t take = std::min(n - done, static_cast<std::size_t>(src.end - src.next));
        std::memcpy(out + done, src.next, take);
        src.next += take;
        done += take;
    }
    return done;
}

struct PcxHeader {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t bytes_per_line = 0;
};

std::uint16_t get16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// 0 with the dimensions, or 4. Header bytes past a short file's end count as
// 0, so only the first 12 are required.
LoadStatus read_pcx_header(ByteSource& src, PcxHeader& header) {
    std::uint8_t h[header_size] = {};
    const std::size_t got = source_read(src, h, header_size);
    if (got < 4 || h[0] != 0x0A || h[1] != 5 || h[2] != 1 || h[3] != 8) return load_not_pcx;
    // Several colour planes would be a true-colour picture, not palette indices.
    if (h[65] > 1) return load_not_pcx;
    if (got < 12) return load_not_pcx;
    header.width = static_cast<std::uint16_t>(get16(h + 8) - get16(h + 4) + 1);
    header.height = static_cast<std::uint16_t>(get16(h + 10) - get16(h + 6) + 1);
    header.bytes_per_line = get16(h + 66);
    return load_ok;
}

// 0 after filling the palette, or 4 with the palette untouched.
LoadStatus read_pcx_palette(ByteSource& src, Palette& palette) {
    if (src.size < palette_block || !source_seek(src, src.size - palette_block)) {
        return load_not_pcx;
    }
    if (source_byte(src) != palette_marker) return load_not_pcx;
    std::uint8_t rgb[768];
    if (source_read(src, rgb, sizeof rgb) != sizeof rgb) return load_not_pcx;
    // The DAC takes 6-bit levels.
    for (std::size_t i = 0; i < sizeof rgb; ++i) palette[i] = static_cast<std::uint8_t>(rgb[i] >> 2);
    return load_ok;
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
    if (read_pcx_header(src, header) != load_ok) return load_not_pcx;
    const std::uint32_t size = std::uint32_t{header.width} * header.height;
    if (size > max_block) return load_too_large;
    if (palette_mode != palette_keep && read_pcx_palette(src, palette) != load_ok) return load_not_pcx;

    // Freed before the new block is taken, so the old and new never both occupy the heap.
    release_image_pixels(image);
    auto* block = static_cast<std::uint8_t*>(pcx_block_allocator(size == 0 ? 1 : size));
    if (block == nullptr) return load_no_memory; // the record was emptied above
    image.pixels = block;
    image.width = header.width;
    image.height = header.height;
    image.size = size;
    if (size == 0) {
        block[0] = 0;
        return load_ok;
    }
    if (!source_seek(src, header_size)) {
        std::memset(block, 0, size);
        return load_ok;
    }
    decode_pixels(src, header, block);
    return load_ok;
}

} // namespace

LoadStatus load_pcx(Image& image, const char* path, PaletteMode palette_mode, Palette& palette) {
    if (path == nullptr) return load_cannot_open;
    // Non-blocking so that a FIFO cannot hold the open; no O_CREAT, so a
    // missing file stays missing.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return load_cannot_open;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return load_cannot_open;
    }
    std::uint8_t buffer[file_buffer_size];
    ByteSource src;
    src.fd = fd;
    src.buffer = buffer;
    src.window = src.next = src.end = buffer;
    src.size = static_cast<std::uint64_t>(st.st_size);
    const LoadStatus status = load_from(src, image, palette_mode, palette);
    ::close(fd);
    return status;
}

LoadStatus load_pcx_memory(Image& image, const std::uint8_t* data, std::size_t size,
                           PaletteMode palette_mode, Palette& palette) {
    if (data == nullptr) size = 0;
    ByteSource src;
    src.window = src.next = data;
    src.end = data + size;
    src.size = size;
    return load_from(src, image, palette_mode, palette);
}

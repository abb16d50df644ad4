#include "image/pcx.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    if (!header_acceptable(raw)) return load_not_pcx;
    header = header_fields(raw);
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

// The regular file at `path` opened for reading, or -1 with `error` set to
// errno, or to 0 when it is not a regular file (its type then in `st`).
int open_regular(const char* path, struct stat& st, int& error) {
    // Non-blocking so that a FIFO cannot hold the open; no O_CREAT, so a
    // missing file stays missing.
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        error = 0;
        ::close(fd);
        return -1;
    }
    return fd;
}

void file_source(ByteSource& src, int fd, const struct stat& st, std::uint8_t* buffer) {
    src.fd = fd;
    src.buffer = buffer;
    src.window = src.next = src.end = buffer;
    src.size = static_cast<std::uint64_t>(st.st_size);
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

// Quoted for a POSIX shell where needed.
std::string shell_word(const std::string& text) {
    const bool plain =
        !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789_./,:+@%=-") == std::string::npos;
    std::string word = text;
    if (!word.empty() && word[0] == '-') word = "./" + word; // not an option to the tool
    if (plain) return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A command line that makes a copy of `path` the loader takes: at most
// 65,535 pixels (shrunk only when larger), 256 colours, written as an 8-bit
// palette PCX. ImageMagick's own PCX writer gives grey and black-and-white
// pictures 3 planes or 1 bit per pixel, so netpbm writes the file.
std::string conversion_hint(const std::string& path, const char* suffix) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= name_start) dot = path.size();
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string copy = path.substr(0, dot) + (extension == ".pcx" ? suffix : "") + ".pcx";
    return ". A copy that loads: convert " + shell_word(path) +
           " -resize '65535@>' -colors 256 ppm:- | ppmtopcx -8bit > " + shell_word(copy);
}

bool starts_with(const RawHeader& raw, const char* magic, std::size_t length, std::size_t at = 0) {
    return raw.got >= at + length && std::memcmp(raw.h + at, magic, length) == 0;
}

// What other kind of file this is, by its first bytes; null when unknown.
// `picture` tells whether it is a picture that a converter can read.
const char* other_format(const RawHeader& raw, bool& picture) {
    picture = true;
    if (starts_with(raw, "\x89PNG\r\n\x1a\n", 8)) return "a PNG file";
    if (starts_with(raw, "\xff\xd8\xff", 3)) return "a JPEG file";
    if (starts_with(raw, "GIF87a", 6) || starts_with(raw, "GIF89a", 6)) return "a GIF file";
    if (starts_with(raw, "RIFF", 4) && starts_with(raw, "WEBP", 4, 8)) return "a WebP file";
    if (starts_with(raw, "II*\0", 4) || starts_with(raw, "MM\0*", 4)) return "a TIFF file";
    if (starts_with(raw, "BM", 2)) return "a BMP file";
    if (raw.got >= 3 && raw.h[0] == 'P' && raw.h[1] >= '1' && raw.h[1] <= '7' && std::isspace(raw.h[2]))
        return "a Netpbm file";
    picture = false;
    if (starts_with(raw, "**TI85**", 8)) return "a TI-85 calculator file, not a picture";
    return nullptr;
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
        if (const char* format = other_format(raw, convertible)) return format;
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

const char* not_regular_text(mode_t mode) {
    if (S_ISDIR(mode)) return std::strerror(EISDIR);
    if (S_ISFIFO(mode)) return "a named pipe, not a file";
    if (S_ISSOCK(mode)) return "a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a file";
    return "not a regular file";
}

const char* const changed_text = "the file is not what it was when it was read; was it being changed?";

} // namespace

LoadStatus load_pcx(Image& image, const char* path, PaletteMode palette_mode, Palette& palette) {
    if (path == nullptr) return load_cannot_open;
    struct stat st;
    int error = 0;
    const int fd = open_regular(path, st, error);
    if (fd < 0) return load_cannot_open;
    std::uint8_t buffer[file_buffer_size];
    ByteSource src;
    file_source(src, fd, st, buffer);
    const LoadStatus status = load_from(src, image, palette_mode, palette);
    ::close(fd);
    return status;
}

// The file is read again: the loader's verdict stays a plain status, and the
// checks below are the loader's own, so the two cannot disagree unless the
// file changed in between.
std::string describe_load_failure(LoadStatus status, const std::string& path) {
    if (status == load_ok) return "";
    struct stat st;
    int error = 0;
    const int fd = open_regular(path.c_str(), st, error);
    if (fd < 0) {
        const char* text = error != 0 ? std::strerror(error) : not_regular_text(st.st_mode);
        return status == load_cannot_open ? text : changed_text;
    }
    if (status == load_cannot_open) {
        ::close(fd);
        return changed_text;
    }
    std::uint8_t buffer[file_buffer_size];
    ByteSource src;
    file_source(src, fd, st, buffer);
    const RawHeader raw = read_raw_header(src);
    std::string text = changed_text;
    if (!header_acceptable(raw)) {
        bool convertible = false;
        if (status == load_not_pcx) {
            text = header_findings(raw, convertible);
            if (text.empty()) text = changed_text;
        }
        if (convertible) text += conversion_hint(path, "-256");
    } else {
        const PcxHeader header = header_fields(raw);
        const std::uint64_t size = std::uint64_t{header.width} * header.height;
        const std::string dimensions = std::to_string(header.width) + " x " + std::to_string(header.height);
        Palette scratch{};
        if (size > max_block) {
            if (status == load_too_large)
                text = dimensions + " = " + with_commas(size) + " pixels; at most " + with_commas(max_block) +
                       conversion_hint(path, "-small");
        } else if (status == load_no_memory) {
            text = "no memory for a " + dimensions + " picture (" + with_commas(size) + " bytes)";
        } else if (status == load_not_pcx && read_pcx_palette(src, scratch) != load_ok) {
            text = "no 256-colour palette at the end";
            if (src.size >= palette_block && source_seek(src, src.size - palette_block)) {
                const int marker = source_byte(src);
                if (marker >= 0)
                    text += " (the byte 769 bytes before the end is " + std::to_string(marker) + ", not 12)";
            }
            text += conversion_hint(path, "-256");
        }
    }
    ::close(fd);
    return text;
}

LoadStatus load_pcx_memory(Image& image, const std::uint8_t* data, std::size_t size, PaletteMode palette_mode,
                           Palette& palette) {
    if (data == nullptr) size = 0;
    ByteSource src;
    src.window = src.next = data;
    src.end = data + size;
    src.size = size;
    return load_from(src, image, palette_mode, palette);
}

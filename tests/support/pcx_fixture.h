#pragma once
// Builders for PCX byte vectors in test code: a 128-byte header, RLE-coded
// lines, the 769-byte palette block and a whole valid file.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test {

struct PcxFields {
    std::uint16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    std::uint8_t manufacturer = 0x0A, version = 5, encoding = 1, bpp = 8, planes = 1;
    std::uint16_t bytes_per_line = 0; // 0: width rounded up to even
};

inline void pcx_put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x) {
    v[at] = static_cast<std::uint8_t>(x & 0xFF);
    v[at + 1] = static_cast<std::uint8_t>(x >> 8);
}

// Width and height as the reader derives them (modulo 65,536).
inline std::uint16_t pcx_width(const PcxFields& s) { return static_cast<std::uint16_t>(s.xmax - s.xmin + 1); }
inline std::uint16_t pcx_height(const PcxFields& s) {
    return static_cast<std::uint16_t>(s.ymax - s.ymin + 1);
}

inline int pcx_even_line(int width) { return width + (width & 1); }

inline PcxFields pcx_fields(int width, int height) {
    PcxFields s;
    s.xmax = static_cast<std::uint16_t>(width - 1);
    s.ymax = static_cast<std::uint16_t>(height - 1);
    return s;
}

// 128 bytes.
inline std::vector<std::uint8_t> pcx_header(const PcxFields& s) {
    std::vector<std::uint8_t> h(128, 0);
    h[0] = s.manufacturer;
    h[1] = s.version;
    h[2] = s.encoding;
    h[3] = s.bpp;
    pcx_put16(h, 4, s.xmin);
    pcx_put16(h, 6, s.ymin);
    pcx_put16(h, 8, s.xmax);
    pcx_put16(h, 10, s.ymax);
    pcx_put16(h, 12, 72); // resolution, dots per inch
    pcx_put16(h, 14, 72);
    h[65] = s.planes;
    std::uint16_t bpl = s.bytes_per_line;
    if (bpl == 0) bpl = static_cast<std::uint16_t>(pcx_even_line(pcx_width(s)));
    pcx_put16(h, 66, bpl);
    pcx_put16(h, 68, 1); // colour palette
    return h;
}

// Standard RLE: each line of `width` pixels padded with zeros to
// `bytes_per_line`; runs of at most 63 that never cross a line end; a lone
// value of 0xC0 or above is written as a run of one.
inline std::vector<std::uint8_t> pcx_encode_rows(const std::vector<std::uint8_t>& pixels, int width,
                                                 int height, int bytes_per_line) {
    std::vector<std::uint8_t> out;
    const int line_len = std::max(width, bytes_per_line);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(line_len));
    for (int y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), 0);
        for (int x = 0; x < width; ++x) {
            const std::size_t at =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            line[static_cast<std::size_t>(x)] = at < pixels.size() ? pixels[at] : 0;
        }
        int x = 0;
        while (x < line_len) {
            const std::uint8_t v = line[static_cast<std::size_t>(x)];
            int n = 1;
            while (x + n < line_len && n < 63 && line[static_cast<std::size_t>(x + n)] == v) ++n;
            if (n > 1 || v >= 0xC0) {
                out.push_back(static_cast<std::uint8_t>(0xC0 | n));
            }
            out.push_back(v);
            x += n;
        }
    }
    return out;
}

// 0x0C followed by the 768 palette bytes (8-bit levels).
inline std::vector<std::uint8_t> pcx_palette_block(const std::array<std::uint8_t, 768>& p8bit) {
    std::vector<std::uint8_t> out;
    out.reserve(769);
    out.push_back(0x0C);
    out.insert(out.end(), p8bit.begin(), p8bit.end());
    return out;
}

// A palette whose every byte differs from its neighbours: entry i is
// (i, 255 - i, i * 7 mod 256).
inline std::array<std::uint8_t, 768> pcx_test_palette() {
    std::array<std::uint8_t, 768> p{};
    for (int i = 0; i < 256; ++i) {
        p[static_cast<std::size_t>(3 * i)] = static_cast<std::uint8_t>(i);
        p[static_cast<std::size_t>(3 * i + 1)] = static_cast<std::uint8_t>(255 - i);
        p[static_cast<std::size_t>(3 * i + 2)] = static_cast<std::uint8_t>(i * 7);
    }
    return p;
}

// A whole valid file: header, lines padded to an even length, palette.
inline std::vector<std::uint8_t> make_pcx(int width, int height, const std::vector<std::uint8_t>& pixels,
                                          const std::array<std::uint8_t, 768>& palette_8bit) {
    const PcxFields s = pcx_fields(width, height);
    std::vector<std::uint8_t> out = pcx_header(s);
    const auto data = pcx_encode_rows(pixels, width, height, pcx_even_line(width));
    out.insert(out.end(), data.begin(), data.end());
    const auto pal = pcx_palette_block(palette_8bit);
    out.insert(out.end(), pal.begin(), pal.end());
    return out;
}

} // namespace test

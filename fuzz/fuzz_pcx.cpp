// Fuzz entry for the PCX reader: every input is loaded with and without the
// palette and the result is checked against a small independent decode of
// the same bytes. Any disagreement or broken invariant aborts, which the
// fuzzer (or the replay program) reports as a crash.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/image.h"
#include "image/pcx.h"

namespace {

// Stored palette levels never exceed 63, so this marks "not touched".
constexpr std::uint8_t untouched = 0xFF;

[[noreturn]] void fail(const char* what, int palette_mode) {
    std::fprintf(stderr, "fuzz_pcx: %s (palette_mode %d)\n", what, palette_mode);
    std::abort();
}

void require(bool ok, const char* what, int palette_mode) {
    if (!ok) fail(what, palette_mode);
}

struct Expected {
    LoadStatus status = LoadStatus::not_pcx;
    // A file that ends before the planes byte may also be refused as not a
    // PCX file; either answer is taken.
    bool planes_unknown = false;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> pixels;
};

std::uint16_t word_at(const std::uint8_t* data, std::size_t size, std::size_t offset) {
    if (offset + 1 >= size) return 0;
    return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

// The reader's rules, written out plainly: signature, then planes (more than
// one plane is not a 256-colour picture), size, palette marker; lines are
// max(width, bytes per line) long and only the first width pixels are kept;
// pixels that the data never reaches are 0.
LoadStatus expected_status(const std::uint8_t* data, std::size_t size, int palette_mode, bool check_planes,
                           std::uint16_t& width, std::uint16_t& height) {
    if (size < 12 || data[0] != 0x0A || data[1] != 5 || data[2] != 1 || data[3] != 8)
        return LoadStatus::not_pcx;
    if (check_planes && data[65] > 1) return LoadStatus::not_pcx;
    width = static_cast<std::uint16_t>(word_at(data, size, 8) - word_at(data, size, 4) + 1);
    height = static_cast<std::uint16_t>(word_at(data, size, 10) - word_at(data, size, 6) + 1);
    if (std::uint32_t{width} * height > 65535) return LoadStatus::too_large;
    if (palette_mode != 0 && (size < 769 || data[size - 769] != 12)) return LoadStatus::not_pcx;
    return LoadStatus::ok;
}

Expected expect(const std::uint8_t* data, std::size_t size, int palette_mode) {
    Expected e;
    e.planes_unknown = size >= 12 && size <= 65;
    e.status = expected_status(data, size, palette_mode, !e.planes_unknown, e.width, e.height);
    if (e.status != LoadStatus::ok) return e;

    e.pixels.assign(std::uint32_t{e.width} * e.height, 0);
    std::uint32_t line = std::max<std::uint32_t>(e.width, word_at(data, size, 66));
    std::size_t at = 128;
    for (std::uint32_t y = 0; y < e.height; ++y) {
        std::uint32_t x = 0;
        while (x < line) {
            if (at >= size) return e;
            std::uint8_t b = data[at++];
            std::uint32_t n = 1;
            std::uint8_t v = b;
            if (b > 0xC0) {
                n = b & 0x3F;
                if (at >= size) return e;
                v = data[at++];
            }
            for (std::uint32_t i = 0; i < n && x < line; ++i, ++x)
                if (x < e.width) e.pixels[y * e.width + x] = v;
        }
    }
    return e;
}

void check_load(const std::uint8_t* data, std::size_t size, int palette_mode) {
    Image image;
    Palette palette;
    palette.fill(untouched);
    LoadStatus status = load_pcx_memory(image, data, size, static_cast<PaletteMode>(palette_mode), palette);
    Expected e = expect(data, size, palette_mode);

    require(status == e.status || (e.planes_unknown && status == LoadStatus::not_pcx),
            "status differs from the expected one", palette_mode);
    if (status != LoadStatus::ok) {
        require(image.pixels == nullptr && image.size == 0 && image.width == 0 && image.height == 0,
                "a failed load left a picture in the record", palette_mode);
        for (std::uint8_t level : palette)
            require(level == untouched, "a failed load changed the palette", palette_mode);
        return;
    }

    require(image.pixels != nullptr, "loaded without a pixel block", palette_mode);
    require(image.width == e.width && image.height == e.height, "wrong dimensions", palette_mode);
    require(image.size == std::uint32_t{e.width} * e.height, "size is not width * height", palette_mode);
    require(image.anchor_x == 0 && image.anchor_y == 0, "the reader moved the anchor", palette_mode);
    // Touch the whole block (one byte for an empty picture): the address
    // sanitizer catches a block smaller than the record claims.
    volatile std::uint8_t sink = 0;
    std::size_t block = image.size == 0 ? 1 : image.size;
    for (std::size_t i = 0; i < block; ++i) sink = sink ^ image.pixels[i];
    if (image.size != 0)
        require(std::memcmp(image.pixels, e.pixels.data(), image.size) == 0,
                "decoded pixels differ from the expected decode", palette_mode);

    if (palette_mode == 0) {
        for (std::uint8_t level : palette)
            require(level == untouched, "palette_mode 0 changed the palette", palette_mode);
    } else {
        const std::uint8_t* file_palette = data + size - 768;
        for (std::size_t i = 0; i < 768; ++i)
            require(palette[i] == file_palette[i] >> 2, "palette level is not the file byte / 4",
                    palette_mode);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_load(data, size, 1);
    check_load(data, size, 0);

    // A second load into a record that already holds a picture must not leak
    // the first block (the leak sanitizer reports it at exit).
    Image image;
    Palette palette{};
    load_pcx_memory(image, data, size, PaletteMode::keep, palette);
    LoadStatus again = load_pcx_memory(image, data, size, PaletteMode::keep, palette);
    if (again == LoadStatus::ok)
        require(image.pixels != nullptr && image.size == std::uint32_t{image.width} * image.height,
                "reloading into a used record broke it", 0);
    return 0;
}

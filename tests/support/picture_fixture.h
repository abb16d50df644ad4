#pragma once
// Pictures for the picture-loader tests: files written by Pillow (through the
// system's Python) and ImageMagick, their decoding by Pillow as the peer,
// and small byte builders for hand-made headers.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/decode/decode_picture.h"
#include "image/image.h"
#include "test_support.h"

namespace test {

// The system's Python, where Pillow is installed (not whatever is first on PATH).
inline const char* const system_python = "/usr/bin/python3";

inline bool have_pillow() {
    static const bool ok = std::filesystem::exists(system_python) &&
                           run(system_python, {system_python, "-c", "import PIL.Image"}).exit_code == 0;
    return ok;
}

// Runs a Python script with Pillow; the arguments follow the script.
inline RunResult run_pillow(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> all{system_python, "-c", script};
    all.insert(all.end(), args.begin(), args.end());
    return run(system_python, all);
}

// Pillow's decoding of a picture's first frame.
struct PeerPicture {
    int width = 0, height = 0;
    std::string mode;
    std::vector<std::uint8_t> rgba;    // after Pillow's own transparency rules
    std::vector<std::uint8_t> indices; // palette pictures only
    std::vector<std::uint8_t> palette; // palette pictures only, 8-bit RGB, as long as the file's
    int transparent_index = -1;        // a single transparent palette entry
};

// Decodes each file with Pillow; false (and the error in `error`) on failure.
inline bool pillow_decode(const std::vector<std::filesystem::path>& files, const std::filesystem::path& work,
                          std::vector<PeerPicture>& out, std::string& error) {
    const std::string script = R"(
import os, sys
from PIL import Image
work = sys.argv[1]
for n, path in enumerate(sys.argv[2:]):
    im = Image.open(path)
    im.seek(0)
    im.load()
    t = im.info.get('transparency')
    single = im.mode == 'P' and isinstance(t, int)
    opaque_palette = im.mode == 'P' and (t is None or single)
    if opaque_palette:
        open(os.path.join(work, '%d.idx' % n), 'wb').write(im.tobytes())
        open(os.path.join(work, '%d.pal' % n), 'wb').write(bytes(im.getpalette() or []))
    open(os.path.join(work, '%d.rgba' % n), 'wb').write(im.convert('RGBA').tobytes())
    print(im.width, im.height, im.mode, 1 if opaque_palette else 0, t if single else -1)
)";
    std::vector<std::string> args{work.string()};
    for (const auto& f : files) args.push_back(f.string());
    const RunResult r = run_pillow(script, args);
    if (r.exit_code != 0) {
        error = r.err;
        return false;
    }
    std::size_t at = 0;
    out.clear();
    for (std::size_t n = 0; n < files.size(); ++n) {
        const std::size_t end = r.out.find('\n', at);
        if (end == std::string::npos) {
            error = "short answer from Pillow: " + r.out;
            return false;
        }
        const std::string line = r.out.substr(at, end - at);
        at = end + 1;
        PeerPicture p;
        char mode[16] = {};
        int palette = 0;
        if (std::sscanf(line.c_str(), "%d %d %15s %d %d", &p.width, &p.height, mode, &palette,
                        &p.transparent_index) != 5) {
            error = "cannot read Pillow's line: " + line;
            return false;
        }
        p.mode = mode;
        const std::string stem = (work / std::to_string(n)).string();
        p.rgba = read_file(stem + ".rgba");
        if (palette) {
            p.indices = read_file(stem + ".idx");
            p.palette = read_file(stem + ".pal");
        }
        out.push_back(std::move(p));
    }
    return true;
}

// Over white, as the loader lays transparency over the empty screen.
inline std::uint8_t over_white(std::uint8_t c, std::uint8_t a) {
    return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

inline void put_be32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(x >> s));
}
inline void put_le16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
inline void put_le32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put_le16(v, x & 0xFFFF);
    put_le16(v, x >> 16);
}

// A PNG chunk with its CRC.
inline void put_png_chunk(std::vector<std::uint8_t>& v, const char* type,
                          const std::vector<std::uint8_t>& data) {
    put_be32(v, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = v.size();
    v.insert(v.end(), type, type + 4);
    v.insert(v.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = start; i < v.size(); ++i) {
        crc ^= v[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    put_be32(v, crc ^ 0xFFFFFFFF);
}

// Signature and IHDR (8-bit, the colour type given), then `after` as is.
inline std::vector<std::uint8_t> png_start(std::uint32_t w, std::uint32_t h, std::uint8_t colour_type = 2) {
    std::vector<std::uint8_t> v{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    put_be32(ihdr, w);
    put_be32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, colour_type, 0, 0, 0});
    put_png_chunk(v, "IHDR", ihdr);
    return v;
}

// A picture loaded by the program's loader in this process: the result, the
// size and the palette indices (empty when nothing loaded).
struct LoadedPicture {
    PictureResult result;
    int width = 0, height = 0;
    std::vector<std::uint8_t> indices;
    Palette palette{};
};

inline LoadedPicture load_picture_file(const std::filesystem::path& path) {
    LoadedPicture l;
    Image image;
    l.result = load_picture(image, l.palette, path.c_str());
    l.width = image.width;
    l.height = image.height;
    if (image.pixels != nullptr) l.indices.assign(image.pixels, image.pixels + image.size);
    return l;
}

} // namespace test

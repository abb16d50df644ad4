// The capture's quality on photos, as a phone gives them: each bundled
// photo enlarged to 4032 px wide (bilinear) with sensor-like noise (sigma 6
// of 255 per channel), framed at fill, converted with --tone lcd (the LCD
// tone, Floyd-Steinberg). Error: L* RMSE, after a sigma-1 blur of both
// (what the eye merges on the panel), between the levels as the LCD model
// shows them and the same window of the photo reduced in linear light (the
// reference's luminance laid on the panel's range, lit to unlit).
// Two captures are measured: from the photo itself (capture_window on the
// sRGB pixels) and, as before, point sampled from the drawing copy the
// loader reduces to 2048 x 1024 and 256 colours.
// Targets: from the photo, mean L* error at most 0.35 and none above 0.45.
// The figures are the counters; the time is one capture from the photo.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "blurred.h"
#include "capture/capture.h"
#include "capture/framing_numbers.h"
#include "capture/framing_read.h"
#include "capture/framing_scale.h"
#include "image/decode/decode_picture.h"
#include "image/decode/private/decode_parts.h"
#include "image/greys/lcd_model.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Photo {
    std::uint32_t width = 0, height = 0;
    Bytes rgb;
    PictureView view() const { return {width, height, nullptr, nullptr, rgb.data()}; }
};

Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A sample, loaded as the program loads it, enlarged and with noise.
Photo phone_photo(const char* name, std::uint32_t seed) {
    const Bytes file = read_all(std::string(TINTCROP_SOURCE_DIR) + "/samples/" + name);
    Image image;
    Palette palette{};
    load_picture_memory(image, palette, file.data(), file.size());
    // The sample's own colours (a photo keeps them; an exact one is its indices).
    const std::uint32_t sw = image.photo ? image.photo_width : image.width;
    const std::uint32_t sh = image.photo ? image.photo_height : image.height;
    auto sample = [&](std::uint32_t x, std::uint32_t y, int k) -> double {
        if (image.photo) return image.photo[(std::size_t{y} * sw + x) * 3 + k];
        return dac_to_8bit(palette[image.pixels[std::size_t{y} * sw + x] * 3 + k]);
    };
    Photo p;
    p.width = 4032;
    p.height = static_cast<std::uint32_t>(std::lround(4032.0 * sh / sw));
    p.rgb.resize(std::size_t{p.width} * p.height * 3);
    std::uint32_t state = seed;
    auto uniform = [&] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0 + 1e-9;
    };
    for (std::uint32_t y = 0; y < p.height; ++y) {
        const double fy = std::clamp((y + 0.5) * sh / p.height - 0.5, 0.0, sh - 1.0);
        const auto y0 = static_cast<std::uint32_t>(fy);
        const std::uint32_t y1 = std::min(y0 + 1, sh - 1);
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const double fx = std::clamp((x + 0.5) * sw / p.width - 0.5, 0.0, sw - 1.0);
            const auto x0 = static_cast<std::uint32_t>(fx);
            const std::uint32_t x1 = std::min(x0 + 1, sw - 1);
            for (int k = 0; k < 3; ++k) {
                const double v =
                    (sample(x0, y0, k) * (x1 - fx + (x0 == x1)) + sample(x1, y0, k) * (fx - x0)) *
                        (y1 - fy + (y0 == y1)) +
                    (sample(x0, y1, k) * (x1 - fx + (x0 == x1)) + sample(x1, y1, k) * (fx - x0)) * (fy - y0);
                const double noise =
                    6 * std::sqrt(-2 * std::log(uniform())) * std::cos(6.283185307 * uniform());
                p.rgb[(std::size_t{y} * p.width + x) * 3 + k] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(v + noise), 0L, 255L));
            }
        }
    }
    return p;
}

// The drawing copy the loader makes of it: reduced to fit in linear light,
// 256 colours chosen.
struct DrawingCopy {
    std::uint32_t width = 0, height = 0;
    Bytes indices;
    Palette palette{};
};
DrawingCopy drawing_copy(const Photo& p) {
    DrawingCopy d;
    fit_size(p.width, p.height, picture_fit_width, picture_fit_height, d.width, d.height);
    Bytes rgba(std::size_t{d.width} * d.height * 4), line(std::size_t{p.width} * 4);
    AreaReducer reducer;
    reducer.start(p.width, p.height, d.width, d.height, rgba.data());
    for (std::uint32_t y = 0; y < p.height; ++y) {
        for (std::uint32_t x = 0; x < p.width; ++x) {
            std::copy_n(&p.rgb[(std::size_t{y} * p.width + x) * 3], 3, &line[x * 4]);
            line[x * 4 + 3] = 255;
        }
        reducer.add_row(line.data());
    }
    d.indices.resize(std::size_t{d.width} * d.height);
    choose_colours(rgba.data(), d.width, d.height, d.indices.data(), d.palette);
    return d;
}

double lstar_error(const std::array<std::uint8_t, capture_pixels>& levels, const CapturedWindow& reference) {
    const LcdModel model = make_lcd_model();
    const double lit = model.luminance[0], unlit = model.luminance[7];
    Plane got(capture_pixels), want(capture_pixels);
    for (int p = 0; p < capture_pixels; ++p) {
        got[p] = model.luminance[levels[p]];
        const std::uint8_t* c = &reference.rgb[3 * p];
        want[p] = lit + (unlit - lit) * srgb8_luminance(c[0], c[1], c[2]);
    }
    // Sigma 1.
    got = blurred(got, 1);
    want = blurred(want, 1);
    double sum = 0;
    for (int p = 0; p < capture_pixels; ++p) {
        const double d = cie_lightness(got[p]) - cie_lightness(want[p]);
        sum += d * d;
    }
    return std::sqrt(sum / capture_pixels);
}

void BM_PhoneCaptureAtFill(benchmark::State& state) {
    const char* names[] = {"chelsea.png", "coffee.png", "astronaut.png"};
    GreySettings lcd;
    lcd.tone = Tone::lcd;
    settle_grey_options(lcd, false);
    double sum_new = 0, worst_new = 0, sum_old = 0, worst_old = 0;
    const Photo first = phone_photo(names[0], 1);
    for (int i = 0; i < 3; ++i) {
        const Photo photo = i == 0 ? first : phone_photo(names[i], static_cast<std::uint32_t>(i + 1));
        const DrawingCopy copy = drawing_copy(photo);
        // Fill in the photo's own pixels, as every front end starts; the
        // copy's point sampling drawn at the same framing carried to it.
        const Framing on_photo = file_fill(photo.width, photo.height);
        const Framing on_copy = rescale_framing(on_photo, photo.width, copy.width);
        const CapturedWindow reference = capture_window(photo.view(), on_photo, SurroundColour{});
        const double e_new = lstar_error(capture_levels(reference, lcd), reference);
        const PictureView indexed{copy.width, copy.height, copy.indices.data(), &copy.palette, nullptr};
        const double e_old =
            lstar_error(capture_levels(capture_window(indexed, on_copy, SurroundColour{}), lcd), reference);
        sum_new += e_new, sum_old += e_old;
        worst_new = std::max(worst_new, e_new), worst_old = std::max(worst_old, e_old);
        std::fprintf(stderr, "%s: L* error %.3f from the photo, %.3f from the drawing copy\n", names[i],
                     e_new, e_old);
    }
    const Framing framing = file_fill(first.width, first.height);
    for (auto _ : state) benchmark::DoNotOptimize(capture_window(first.view(), framing, SurroundColour{}));
    state.counters["mean_photo"] = sum_new / 3;
    state.counters["worst_photo"] = worst_new;
    state.counters["mean_copy"] = sum_old / 3;
    state.counters["worst_copy"] = worst_old;
}
BENCHMARK(BM_PhoneCaptureAtFill)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same photos as JPEG files (quality 92, by ImageMagick), read as every
// front end reads a JPEG for a framing: decoded at the DCT scale the framing
// needs, then captured at fill. Error against the window of the full decode
// (the file's own pixels, reduced exactly): `read` at the scale chosen (two
// decoded pixels a window pixel), `one` at the scale one would give, `full`
// at 8/8 (the dither's own error, as mean_photo above). The time is one
// read and capture at the chosen scale.
Bytes jpeg_of(const Photo& p) {
    const std::string raw = "/tmp/bench_capture_photo.rgb", jpeg = "/tmp/bench_capture_photo.jpg";
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    }
    const std::string command = "convert -size " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                                " -depth 8 rgb:" + raw + " -quality 92 " + jpeg;
    if (std::system(command.c_str()) != 0) return {};
    Bytes bytes = read_all(jpeg);
    std::remove(raw.c_str());
    std::remove(jpeg.c_str());
    return bytes;
}

CapturedWindow read_and_capture(const Bytes& jpeg, std::uint32_t w, std::uint32_t h, const Framing& framing,
                                int eighths) {
    PictureNeeds needs;
    needs.indices = false;
    needs.jpeg_eighths_for = [eighths](std::uint32_t, std::uint32_t) { return eighths; };
    Image image;
    Palette palette{};
    load_picture_memory(image, palette, jpeg.data(), jpeg.size(), needs);
    PictureView view{image.photo_width, image.photo_height, nullptr, nullptr, image.photo};
    view.file_width = w, view.file_height = h;
    view.scale_x = view.scale_y = eighths / 8.0;
    return capture_window(view, framing, SurroundColour{});
}

void BM_PhoneJpegReadAtFill(benchmark::State& state) {
    const char* names[] = {"chelsea.png", "coffee.png", "astronaut.png"};
    GreySettings lcd;
    lcd.tone = Tone::lcd;
    settle_grey_options(lcd, false);
    double sum_read = 0, sum_one = 0, sum_full = 0, worst_read = 0;
    Bytes first;
    Framing first_framing;
    std::uint32_t first_w = 0, first_h = 0;
    for (int i = 0; i < 3; ++i) {
        const Photo photo = phone_photo(names[i], static_cast<std::uint32_t>(i + 1));
        const Bytes jpeg = jpeg_of(photo);
        if (jpeg.empty()) {
            state.SkipWithError("ImageMagick's convert could not write the JPEG");
            return;
        }
        const Framing framing = file_fill(photo.width, photo.height);
        // The errors at the chosen scale, at the one one decoded pixel a
        // window pixel would choose, and at 8/8, for a framing.
        auto errors = [&](const Framing& f, int& m, int& m_one) {
            m = framing_jpeg_eighths(photo.width, photo.height, f.zoom);
            m_one = std::max(1, (8 * f.zoom + 65535) / 65536);
            const CapturedWindow reference = read_and_capture(jpeg, photo.width, photo.height, f, 8);
            std::array<double, 3> e{};
            const int scales[3] = {m, m_one, 8};
            for (int k = 0; k < 3; ++k)
                e[k] = lstar_error(
                    capture_levels(read_and_capture(jpeg, photo.width, photo.height, f, scales[k]), lcd),
                    reference);
            return e;
        };
        int m = 0, m_one = 0;
        const std::array<double, 3> e = errors(framing, m, m_one);
        sum_read += e[0], sum_one += e[1], sum_full += e[2];
        worst_read = std::max(worst_read, e[0]);
        std::fprintf(stderr, "%s as JPEG: L* error %.3f at %d/8 (read), %.3f at %d/8 (one), %.3f at 8/8\n",
                     names[i], e[0], m, e[1], m_one, e[2]);
        // Closer framings, where one and two decoded pixels a window pixel
        // ask for different scales: what the choice was made from.
        for (const int times : {3, 6}) {
            Framing closer = framing;
            closer.zoom *= times;
            const std::array<double, 3> c = errors(closer, m, m_one);
            std::fprintf(stderr, "  at %d x fill: %.3f at %d/8 (read), %.3f at %d/8 (one), %.3f at 8/8\n",
                         times, c[0], m, c[1], m_one, c[2]);
        }
        if (i == 0) first = jpeg, first_framing = framing, first_w = photo.width, first_h = photo.height;
    }
    const int first_m = framing_jpeg_eighths(first_w, first_h, first_framing.zoom);
    for (auto _ : state)
        benchmark::DoNotOptimize(read_and_capture(first, first_w, first_h, first_framing, first_m));
    state.counters["mean_read"] = sum_read / 3;
    state.counters["worst_read"] = worst_read;
    state.counters["mean_one"] = sum_one / 3;
    state.counters["mean_full"] = sum_full / 3;
}
BENCHMARK(BM_PhoneJpegReadAtFill)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

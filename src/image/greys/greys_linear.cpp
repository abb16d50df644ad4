#include "image/greys/greys_linear.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "image/greys/lcd_model.h"
#include "image/greys/search_dither.h"
#include "image/image.h"

namespace {

double hold(double v, double lo, double hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

int nearest_level(const std::array<double, 8>& level_light, double v) {
    int k = 0;
    while (k < 7 && v - level_light[k] > level_light[k + 1] - v) ++k;
    return k;
}

bool is_surround(const SurroundMask* surround, int r, int c) {
    return surround && (*surround)[r * greys_width + c];
}

// The solid level of the surround: that of the first surround pixel's
// colour (every surround pixel has the same one). `light(r, c)` and
// `flat(r, c)` give a pixel's light and undithered level.
template <typename Light, typename Flat>
int surround_level(const std::array<double, 8>& level_light, Dither dither, Light light, Flat flat,
                   const SurroundMask* surround) {
    if (!surround) return 0;
    for (int r = 0; r < greys_height; ++r)
        for (int c = 0; c < greys_width; ++c)
            if ((*surround)[r * greys_width + c])
                return dither == Dither::none ? flat(r, c) : nearest_level(level_light, light(r, c));
    return 0;
}

// Error diffusion along the rows, serpentine, by the dither's taps, in
// light; the rows kept have spare columns on either side for what falls off.
constexpr int spare = dither_reach_x;
using Row = std::array<double, greys_width + 2 * spare>;

template <typename Light>
void diffuse(const std::array<double, 8>& level_light, Light light, LevelWindow out,
             const SurroundMask* surround, int solid, const DitherRow& dither) {
    Row rows[dither_reach_y + 1]{};
    std::array<double, 8> share{};
    for (int t = 0; t < dither.tap_count; ++t)
        share[static_cast<std::size_t>(t)] =
            static_cast<double>(dither.taps[static_cast<std::size_t>(t)].weight) / dither.denominator;
    for (int r = 0; r < greys_height; ++r) {
        const int dir = r % 2 == 0 ? 1 : -1;
        Row& here = rows[r % (dither_reach_y + 1)];
        std::uint8_t* dst = out.first + r * out.stride;
        for (int i = 0; i < greys_width; ++i) {
            const int c = dir > 0 ? i : greys_width - 1 - i;
            if (is_surround(surround, r, c)) {
                // What reached it is dropped; it passes nothing on.
                dst[c] = static_cast<std::uint8_t>(solid);
                continue;
            }
            const double v = light(r, c) + here[c + spare];
            const int k = nearest_level(level_light, v);
            dst[c] = static_cast<std::uint8_t>(k);
            const double e = v - level_light[k];
            for (int t = 0; t < dither.tap_count; ++t) {
                const DitherTap& tap = dither.taps[static_cast<std::size_t>(t)];
                rows[(r + tap.dy) % (dither_reach_y + 1)][c + tap.dx * dir + spare] +=
                    e * share[static_cast<std::size_t>(t)];
            }
        }
        here.fill(0);
    }
}

// A pixel's value (the brightness sum 0..189 in the classic tone, linear
// luminance 0..1 in the LCD's), stretched from low..high, toned, as its
// light and its undithered level.
void tone_light(double value, double low, double high, const GreySettings& s,
                const std::array<double, 8>& level_light, double& light, std::uint8_t& flat) {
    const double stretched = hold((value - low) / (high - low), 0, 1);
    if (s.tone == Tone::lcd) {
        const double v = apply_tone(63 * linear_to_srgb(stretched), 63, 32, 1, s);
        light = srgb_to_linear(v / 63);
        flat = static_cast<std::uint8_t>(nearest_level(level_light, light));
    } else {
        const double x = apply_tone(stretched * 189, 189, 96, 3, s);
        light = x / 189;
        flat = static_cast<std::uint8_t>(std::min(7, static_cast<int>(x / 24)));
    }
}

std::array<double, 8> level_lights(const GreySettings& s) {
    std::array<double, 8> light{};
    const LcdModel model = make_lcd_model(s.lcd_gamma);
    for (int k = 0; k < 8; ++k) light[k] = s.tone == Tone::lcd ? model.light[k] : k / 7.0;
    return light;
}

} // namespace

double apply_tone(double x, double top, double middle, double brightness_unit, const GreySettings& s) {
    if (s.gamma != 1.0) x = top * std::pow(x / top, 1.0 / s.gamma);
    if (s.contrast != 1.0) x = hold(middle + (x - middle) * s.contrast, 0, top);
    return hold(x + brightness_unit * s.brightness, 0, top);
}

LinearTargets make_linear_targets(const GreySettings& s, const Palette& palette, IndexWindow in,
                                  const SurroundMask* surround) {
    LinearTargets t;
    const bool lcd = s.tone == Tone::lcd;
    t.level_light = level_lights(s);
    // What auto-levels stretches: the brightness sum, or the linear luminance.
    std::array<double, 256> value{};
    for (int i = 0; i < 256; ++i) {
        const std::uint8_t* p = &palette[i * 3];
        if (lcd)
            value[i] = srgb8_luminance(dac_to_8bit(p[0]), dac_to_8bit(p[1]), dac_to_8bit(p[2]));
        else
            value[i] = (p[0] & 63) + (p[1] & 63) + (p[2] & 63);
    }
    const double top = lcd ? 1.0 : 189.0;
    double low = 0, high = top;
    if (s.auto_levels) {
        std::array<int, 256> count{};
        int n = 0;
        for (int r = 0; r < greys_height; ++r)
            for (int c = 0; c < greys_width; ++c)
                if (!is_surround(surround, r, c)) {
                    ++count[in.first[r * in.stride + c]];
                    ++n;
                }
        std::array<std::uint8_t, 256> order;
        for (int i = 0; i < 256; ++i) order[i] = static_cast<std::uint8_t>(i);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return value[a] < value[b]; });
        // The values at 0.5% and 99.5% of the pixels.
        const double cut = n * 0.005;
        int seen = 0;
        bool low_found = false;
        for (const std::uint8_t i : order) {
            if (!count[i]) continue;
            seen += count[i];
            if (!low_found && seen > cut) {
                low = value[i];
                low_found = true;
            }
            if (seen >= n - cut) {
                high = value[i];
                break;
            }
        }
        if (!(high > low)) low = 0, high = top; // one colour: nothing to stretch
    }
    for (int i = 0; i < 256; ++i) tone_light(value[i], low, high, s, t.level_light, t.light[i], t.flat[i]);
    return t;
}

PixelTargets make_pixel_targets(const GreySettings& s, const std::uint8_t* rgb,
                                const SurroundMask* surround) {
    PixelTargets t;
    const bool lcd = s.tone == Tone::lcd;
    t.level_light = level_lights(s);
    // The same values as a palette entry gives, from 8-bit colours: the
    // classic sum on the 6-bit scale, unrounded, or the linear luminance.
    std::array<double, greys_width * greys_height> value{};
    for (int p = 0; p < greys_width * greys_height; ++p) {
        const std::uint8_t* c = rgb + 3 * p;
        value[p] = lcd ? srgb8_luminance(c[0], c[1], c[2]) : (c[0] + c[1] + c[2]) * (63.0 / 255);
    }
    const double top = lcd ? 1.0 : 189.0;
    double low = 0, high = top;
    if (s.auto_levels) {
        std::vector<double> seen;
        seen.reserve(value.size());
        for (int p = 0; p < greys_width * greys_height; ++p)
            if (!surround || !(*surround)[p]) seen.push_back(value[p]);
        if (!seen.empty()) {
            std::sort(seen.begin(), seen.end());
            // The values at 0.5% and 99.5% of the pixels, as the palette's count finds them.
            const double cut = seen.size() * 0.005;
            low = seen[static_cast<std::size_t>(cut)];
            const auto last = static_cast<std::size_t>(std::ceil(seen.size() - cut)) - 1;
            high = seen[std::min(last, seen.size() - 1)];
        }
        if (!(high > low)) low = 0, high = top;
    }
    for (int p = 0; p < greys_width * greys_height; ++p)
        tone_light(value[p], low, high, s, t.level_light, t.light[p], t.flat[p]);
    return t;
}

namespace {

// The conversion over any pixels: `light(r, c)` is a pixel's share of the
// way from level 0's light to level 7's, `flat(r, c)` its level undithered.
template <typename Light, typename Flat>
void convert_light(const std::array<double, 8>& level_light, Light light, Flat flat, Dither dither,
                   LevelWindow out, const SurroundMask* surround) {
    const int solid = surround_level(level_light, dither, light, flat, surround);
    switch (dither_row(dither).kind) {
    case DitherKind::diffusion: diffuse(level_light, light, out, surround, solid, dither_row(dither)); break;
    case DitherKind::search: {
        // The lights first: in place, the diffusion overwrites the pixels.
        SearchTargets target;
        for (int r = 0; r < greys_height; ++r)
            for (int c = 0; c < greys_width; ++c) target[r * greys_width + c] = search_light(light(r, c));
        // From Floyd-Steinberg's levels, against the same lights.
        diffuse(level_light, light, out, surround, solid, dither_row(Dither::floyd_steinberg));
        std::array<std::int32_t, 8> levels{};
        for (int k = 0; k < 8; ++k) levels[k] = search_light(level_light[k]);
        search_levels(levels, target, surround, out);
        break;
    }
    default:
        for (int r = 0; r < greys_height; ++r) {
            std::uint8_t* dst = out.first + r * out.stride;
            for (int c = 0; c < greys_width; ++c) {
                if (is_surround(surround, r, c)) {
                    dst[c] = static_cast<std::uint8_t>(solid);
                    continue;
                }
                if (dither == Dither::none) {
                    dst[c] = flat(r, c);
                    continue;
                }
                // Between the two levels around it, by where it lies between their lights.
                const double v = hold(light(r, c), 0, 1);
                int k = 0;
                while (k < 6 && v >= level_light[k + 1]) ++k;
                const double span = level_light[k + 1] - level_light[k];
                const double f = span > 0 ? (v - level_light[k]) / span : 0;
                const double threshold = (bayer_index[r & 7][c & 7] + 0.5) / 64;
                dst[c] = static_cast<std::uint8_t>(k + (f > threshold ? 1 : 0));
            }
        }
        break;
    }
}

} // namespace

void convert_linear(const LinearTargets& t, Dither dither, IndexWindow in, LevelWindow out,
                    const SurroundMask* surround) {
    auto index = [in](int r, int c) { return in.first[r * in.stride + c]; };
    convert_light(
        t.level_light, [&](int r, int c) { return t.light[index(r, c)]; },
        [&](int r, int c) { return t.flat[index(r, c)]; }, dither, out, surround);
}

void convert_pixel_light(const PixelTargets& t, Dither dither, LevelWindow out,
                         const SurroundMask* surround) {
    convert_light(
        t.level_light, [&](int r, int c) { return t.light[r * greys_width + c]; },
        [&](int r, int c) { return t.flat[r * greys_width + c]; }, dither, out, surround);
}

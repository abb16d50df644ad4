/*
 * Mixes the lit and unlit colours channel by channel in linear light, and only then encodes the
 * result as sRGB and searches for DAC levels. Mixing the encoded values would give other shades,
 * because sRGB is not proportional to light. Luminance comes from the unrounded channels.
 */
#include "image/greys/lcd_model.h"

#include <cmath>

#include "image/image.h"

double srgb_to_linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

double linear_to_srgb(double v) {
    // Written so that NaN also gives 0.
    if (!(v > 0)) return 0;
    if (v >= 1) return 1;
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

double srgb8_luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return luminance_709(srgb_to_linear(r / 255.0), srgb_to_linear(g / 255.0), srgb_to_linear(b / 255.0));
}

double cie_lightness(double y) {
    // The two branches meet at L* = 8: k * e = 216 / 27.
    constexpr double e = 216.0 / 24389.0, k = 24389.0 / 27.0;
    return y > e ? 116 * std::cbrt(y) - 16 : k * y;
}

LcdModel make_lcd_model(double gamma) {
    LcdModel m;
    // NaN fails the first comparison and becomes the lower bound.
    m.gamma = !(gamma >= lcd_gamma_min) ? lcd_gamma_min : gamma > lcd_gamma_max ? lcd_gamma_max : gamma;
    for (int k = 0; k < 8; ++k) {
        // The bounded gamma is positive, so levels 0 and 7 stay exactly 0 and 1.
        const double t = std::pow(k / 7.0, m.gamma);
        m.light[k] = t;
        double channel[3];
        for (int c = 0; c < 3; ++c) {
            const double lit = srgb_to_linear(lcd_lit_srgb[c] / 255.0);
            const double unlit = srgb_to_linear(lcd_unlit_srgb[c] / 255.0);
            channel[c] = lit + (unlit - lit) * t;
            m.srgb[k][c] = static_cast<std::uint8_t>(std::lround(255 * linear_to_srgb(channel[c])));
            // The DAC level whose shown value is nearest in light.
            int best = 0;
            // Above any possible error, as both lights lie in 0..1; on a tie the lower DAC level
            // stays.
            double best_error = 2;
            for (int d = 0; d < 64; ++d) {
                const double error =
                    std::fabs(srgb_to_linear(dac_to_8bit(static_cast<std::uint8_t>(d)) / 255.0) - channel[c]);
                if (error < best_error) {
                    best_error = error;
                    best = d;
                }
            }
            m.dac[k][c] = static_cast<std::uint8_t>(best);
        }
        m.luminance[k] = luminance_709(channel[0], channel[1], channel[2]);
    }
    return m;
}

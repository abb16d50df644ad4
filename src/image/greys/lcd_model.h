#pragma once
// The calculator's LCD as the eye sees it. A grey level k (0 darkest, 7
// lightest) leaves a pixel unlit k/7 of the time, so what shows is a mix of
// the two states in linear light. The model gives each level its light,
// relative to the two states (0 = lit, 1 = unlit), its luminance and its
// colour. The LCD gamma G bends it for a real panel: level k's relative
// light is (k/7)^G. It also holds the sRGB arithmetic the linear tone and
// the measurements share.
#include <array>
#include <cstdint>

inline constexpr double lcd_gamma_min = 0.25, lcd_gamma_max = 4.0;

// The two states in 8-bit sRGB.
inline constexpr std::array<std::uint8_t, 3> lcd_unlit_srgb{174, 205, 176};
inline constexpr std::array<std::uint8_t, 3> lcd_lit_srgb{83, 111, 138};

struct LcdModel {
    double gamma = 1.0;
    std::array<double, 8> light{};                     // relative: 0 for level 0, 1 for level 7
    std::array<double, 8> luminance{};                 // Rec. 709 luminance, white 1
    std::array<std::array<std::uint8_t, 3>, 8> srgb{}; // 8-bit sRGB, rounded
    std::array<std::array<std::uint8_t, 3>, 8> dac{};  // 6-bit DAC levels nearest in linear light
};

// G out of 0.25..4 (or NaN) is held to its bounds.
LcdModel make_lcd_model(double gamma = 1.0);

// sRGB's transfer function, both ways, on 0..1.
double srgb_to_linear(double v);
double linear_to_srgb(double v);
// Rec. 709 luminance of linear red, green and blue.
inline double luminance_709(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }
// The luminance of an 8-bit sRGB colour.
double srgb8_luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// CIE L* of a luminance (white 1).
double cie_lightness(double y);

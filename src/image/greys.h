#pragma once
// The eight greys of the calculator picture: tone (brightness, contrast,
// gamma) and dithering applied to a 128x64 window of palette indices, the
// command-line form of those settings and the steps the view's keys take.
// The identity settings with no dithering give exactly the classic levels,
// (r + g + b) / 24. Converting reads each pixel once before writing its level
// and allocates nothing, so it runs every frame, in place in a screen buffer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/image.h"

inline constexpr int greys_width = 128;
inline constexpr int greys_height = 64;

enum class Dither : std::uint8_t { none, floyd_steinberg, atkinson, bayer };

// How a pixel's brightness becomes a level. A pixel's brightness is
// (r + g + b) / 3 of its palette entry, 0..63, each byte's low 6 bits as the
// DAC reads them. In that order:
//   gamma       v = 63 * (v / 63) ^ (1 / gamma): above 1 lightens the mid
//               tones, black and white stay;
//   contrast    v = 32 + (v - 32) * contrast, held to 0..63: 32, where
//               level 3 ends and 4 begins, stays and the levels spread
//               evenly around it;
//   brightness  v = v + brightness, held to 0..63; last, so +63 is all
//               white and -63 all black whatever the rest.
// none:   level floor(v / 8) (0..7 is 0, 56..63 is 7), the classic levels.
// others: the level's worth is what the calculator shows, lit level / 7 of
//         the time, so v / 63 of white is spread over levels of k / 7 each;
//         error diffusion goes serpentine (rows alternate direction) and
//         stops at the window's edges; Bayer compares with an 8x8 matrix
//         laid from the window's top left corner.
struct GreySettings {
    int brightness = 0;    // -63..63
    double contrast = 1.0; // 0.25..4
    double gamma = 1.0;    // 0.25..4
    Dither dither = Dither::none;

    bool operator==(const GreySettings&) const = default;
};

inline constexpr int brightness_limit = 63;
inline constexpr double tone_factor_min = 0.25, tone_factor_max = 4.0;

// The tone worked out per sum r + g + b (0..189) once per change of the
// settings; converting only looks it up. `settings` are those the tables
// were made from: remake the tables after changing the tone.
struct GreyTables {
    GreySettings settings;
    std::array<std::uint8_t, 190> level{};   // for none
    std::array<std::uint16_t, 190> target{}; // for dithering: 256 per level, 0..1792
};

// Out-of-range settings are held to their bounds first.
GreyTables make_grey_tables(const GreySettings& settings);

// Row r, column c of the window is first[r * stride + c].
struct IndexWindow {
    const std::uint8_t* first;
    std::ptrdiff_t stride;
};
struct LevelWindow {
    std::uint8_t* first;
    std::ptrdiff_t stride;
};

// Writes the 128x64 levels 0..7 of the window's palette indices to `out`.
// `out` may be the same window as `in` (same first byte and stride) or must
// not overlap it.
void convert_to_greys(const GreyTables& tables, const Palette& palette, IndexWindow in, LevelWindow out);

// The last conversion, for the view that converts every frame: when the
// window, the palette and the settings are those of the last call, the
// levels are copied instead of worked out again (error diffusion cannot be
// shortened, each pixel waits for the one before). Same promise as above.
struct GreyMemo {
    bool valid = false;
    GreySettings settings;
    Palette palette{};
    std::array<std::uint8_t, greys_width * greys_height> indices{};
    std::array<std::uint8_t, greys_width * greys_height> levels{};
};
void convert_to_greys(GreyMemo& memo, const GreyTables& tables, const Palette& palette, IndexWindow in,
                      LevelWindow out);

// --- The command line ---

enum class GreyOptionStatus { ok, not_grey_option, bad_value };
struct GreyOptionResult {
    GreyOptionStatus status = GreyOptionStatus::ok;
    std::string reason; // for bad_value: one line naming the option, the value and what is allowed
};

// Takes `--brightness N` (whole, -63..63, a leading + allowed), `--contrast F`
// and `--gamma G` (0.25..4), `--dither none|floyd-steinberg|atkinson|bayer`,
// by the option's name with its dashes. On anything but ok `settings` is
// unchanged.
GreyOptionResult set_grey_option(GreySettings& settings, std::string_view name, std::string_view value);

// Whitespace-separated options, each as "NAME VALUE" or "NAME=VALUE"; on an
// error `settings` is unchanged.
GreyOptionResult parse_grey_options(std::string_view text, GreySettings& settings);

// The settings that differ from the defaults as options, dither first, then
// brightness, contrast, gamma ("" for the defaults); parse_grey_options gives
// back exactly the same settings.
std::string format_grey_options(const GreySettings& settings);

const char* dither_name(Dither dither);

// --- The view's keys ---
// One step up (direction > 0) or down, within the bounds; false when the
// value was already at its bound. Brightness moves to the next multiple of 4
// (half a level without dithering); contrast and gamma to the next of 33
// values from 0.25 to 4, 2^(n/8) rounded to two decimals, so that what is
// printed stays short. A value from the command line between two steps moves
// to the next one in the direction asked.
bool step_brightness(GreySettings& settings, int direction);
bool step_contrast(GreySettings& settings, int direction);
bool step_gamma(GreySettings& settings, int direction);
// none, floyd-steinberg, atkinson, bayer, none, ...
void cycle_dither(GreySettings& settings);

#pragma once
// The eight greys of the calculator picture: tone (brightness, contrast,
// gamma) and dithering applied to a 128x64 window of palette indices, the
// command-line form of those settings and the steps the view's keys take.
// The identity settings of the classic tone with no dithering give exactly the
// classic levels, (r + g + b) / 24; the LCD tone places luminance in linear
// light on the levels of the LCD model (lcd_model.h). Converting reads each
// pixel once before writing its level and allocates nothing, so it runs
// every frame, in place in a screen buffer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "image/greys/dithers.h"
#include "image/image.h"

inline constexpr int greys_width = 128;
inline constexpr int greys_height = 64;

enum class Tone : std::uint8_t { classic, lcd };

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
// The LCD tone instead takes a pixel's Rec. 709 luminance in linear light
// (each 6-bit value shown as 8 bits, then linearised) and applies the three
// settings above to it sRGB-encoded, on the same 0..63 scale (32 stays, +63
// is all white), so that they act on what the eye sees as they do in the
// classic tone; the result, decoded to linear light again, is the share of
// the way from level 0's light to level 7's, and each pixel takes the level
// whose light is nearest, dithering spreading the difference in light.
// Auto-levels, before the rest, stretches what the window holds (the
// surround left out): the darkest 0.5% to level 0, the lightest 0.5% to 7,
// by brightness sum in the classic tone and by linear luminance in the LCD's.
// Where the window shows the surround, one solid level, whatever the mode:
// its colour's level without dithering; it takes no error from the picture
// and passes none to it.
struct GreySettings {
    int brightness = 0;    // -63..63
    double contrast = 1.0; // 0.25..4
    double gamma = 1.0;    // 0.25..4
    Dither dither = Dither::none;
    Tone tone = Tone::classic;
    double lcd_gamma = 1.0; // 0.25..4: the LCD model's, see lcd_model.h
    bool auto_levels = false;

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

// Which pixels of the window show the surround (1) rather than the picture
// (0), 128x64 row by row; all 0 when the picture covers the window.
using SurroundMask = std::array<std::uint8_t, greys_width * greys_height>;

// Writes the 128x64 levels 0..7 of the window's palette indices to `out`.
// `out` may be the same window as `in` (same first byte and stride) or must
// not overlap it. `surround`, when given, marks the pixels that stay solid.
void convert_to_greys(const GreyTables& tables, const Palette& palette, IndexWindow in, LevelWindow out,
                      const SurroundMask* surround = nullptr);

// --- The command line ---

enum class GreyOptionStatus { ok, not_grey_option, bad_value };
// For bad_value the reason is one line naming the option, the value and what is allowed.
using GreyOptionResult = Outcome<GreyOptionStatus>;

// Takes `--brightness N` (whole, -63..63, a leading + allowed), `--contrast F`
// and `--gamma G` (0.25..4), `--dither NAME` (a name of dither_table),
// `--tone classic|lcd`, `--lcd-gamma G` (0.25..4), by the option's name with
// its dashes. On anything but ok `settings` is unchanged.
GreyOptionResult set_grey_option(GreySettings& settings, std::string_view name, std::string_view value);
// The options that take no value: `--auto-levels`.
bool is_grey_flag(std::string_view name);
void set_grey_flag(GreySettings& settings, std::string_view name);
// The tone a picture is converted in unless --tone says otherwise: the
// LCD's for a photo (a picture captured from its own colours: more than 256
// of them, or reduced to fit), the classic DOS conversion for one kept at
// its exact colours (every PCX file), so that those give the DOS files.
Tone picture_tone(bool photo);
// The dithering a tone has unless --dither says otherwise: none for the
// classic tone, the search for the LCD's.
Dither tone_dither(Tone tone);
// The settings of a picture whose tone is `tone` when no option is given.
GreySettings default_grey_settings(Tone tone);
// After all options: the picture's tone unless a --tone was given, then
// that tone's dithering unless a --dither was given.
void settle_grey_options(GreySettings& settings, bool dither_given, bool tone_given = true,
                         Tone picture = Tone::classic);

// Whitespace-separated options, each as "NAME VALUE" or "NAME=VALUE" (flags
// alone), settled as above; on an error `settings` is unchanged.
GreyOptionResult parse_grey_options(std::string_view text, GreySettings& settings);

// The settings that differ from the defaults of a picture whose tone is
// `picture` as options: tone (when not the picture's), dither (when not the
// tone's own), brightness, contrast, gamma, auto-levels, LCD gamma ("" for
// the defaults); parse_grey_options over default_grey_settings(picture)
// gives back exactly the same settings.
std::string format_grey_options(const GreySettings& settings, Tone picture = Tone::classic);
// The same options one string each, for captions that wrap.
std::vector<std::string> grey_option_list(const GreySettings& settings, Tone picture = Tone::classic);

const char* dither_name(Dither dither);
const char* tone_name(Tone tone);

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
bool step_lcd_gamma(GreySettings& settings, int direction);
// The next row of dither_table, round to the first.
void cycle_dither(GreySettings& settings);

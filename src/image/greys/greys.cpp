#include "image/greys/greys.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <system_error>
#include <utility>

#include "image/greys/greys_linear.h"
#include "image/greys/lcd_model.h"

namespace {

// Everything below works on the sum r + g + b, three times the brightness,
// so that the identity settings stay in whole numbers: level = sum / 24.
constexpr int sum_max = 189;
constexpr int sum_middle = 96; // brightness 32
constexpr int level_unit = 256;
constexpr int white_target = 7 * level_unit;

double hold(double v, double lo, double hi) {
    if (!(v >= lo)) return lo; // NaN too
    return v > hi ? hi : v;
}

GreySettings held(const GreySettings& s) {
    GreySettings h = s;
    h.brightness = std::clamp(s.brightness, -brightness_limit, brightness_limit);
    h.contrast = hold(s.contrast, tone_factor_min, tone_factor_max);
    h.gamma = hold(s.gamma, tone_factor_min, tone_factor_max);
    h.lcd_gamma = hold(s.lcd_gamma, lcd_gamma_min, lcd_gamma_max);
    if (static_cast<int>(s.dither) >= dither_count) h.dither = Dither::none;
    if (static_cast<int>(s.tone) > static_cast<int>(Tone::lcd)) h.tone = Tone::classic;
    return h;
}

int palette_sum(const Palette& palette, int index) {
    return (palette[index * 3] & 63) + (palette[index * 3 + 1] & 63) + (palette[index * 3 + 2] & 63);
}

void convert_none(const std::array<std::uint8_t, 256>& level, IndexWindow in, LevelWindow out) {
    for (int r = 0; r < greys_height; ++r) {
        const std::uint8_t* src = in.first + r * in.stride;
        std::uint8_t* dst = out.first + r * out.stride;
        for (int c = 0; c < greys_width; ++c) dst[c] = level[src[c]];
    }
}

// The level a surround pixel keeps when dithering: its colour's nearest.
std::uint8_t solid_level(std::int32_t target) {
    return static_cast<std::uint8_t>(std::min(7, (target + 128) >> 8));
}

void convert_bayer(const std::array<std::int32_t, 256>& target, IndexWindow in, LevelWindow out,
                   const std::uint8_t* mask, std::uint8_t solid) {
    for (int r = 0; r < greys_height; ++r) {
        // Thresholds (m + 1/2) / 64 of a level, so a target of exactly k
        // levels stays k everywhere.
        int threshold[8];
        for (int i = 0; i < 8; ++i)
            threshold[i] = bayer_index[r & 7][i] * (level_unit / 64) + level_unit / 128;
        const std::uint8_t* src = in.first + r * in.stride;
        std::uint8_t* dst = out.first + r * out.stride;
        for (int c = 0; c < greys_width; c += 8)
            for (int i = 0; i < 8; ++i)
                dst[c + i] = static_cast<std::uint8_t>((target[src[c + i]] + threshold[i]) >> 8);
        // After the row: in place, its pixels are levels now.
        if (mask)
            for (int c = 0; c < greys_width; ++c)
                if (mask[r * greys_width + c]) dst[c] = solid;
    }
}

// Error diffusion by the dither's taps. Pixels are quantised to the nearest
// level; values are in 1/(256 * denominator) levels with half a level and
// half a unit added, so the level is what lies above the unit's 8 bits and
// the error the 8 bits themselves (within -128..127, 1/256 levels). What a
// pixel receives is a weighted mean of such errors with weights summing to
// at most 1, so the value stays within -1/2..7 1/2 levels and the level
// within 0..7 without a clamp. Errors arrive in whole 1/denominator units,
// rounded once where they are used, so none is lost inside the window; what
// falls off its edges is dropped. Rows alternate direction (serpentine).
// A surround pixel (`mask` set) keeps `solid`: what reaches it is dropped
// and it passes no error on.
constexpr int spare = dither_reach_x;
using ErrorRow = std::array<std::int32_t, greys_width + 2 * spare>;

// One instance per row of the table, so its taps and denominator are
// constants the compiler unrolls and shifts by: this runs every frame.
template <std::size_t Row>
void convert_diffusion(const std::array<std::int32_t, 256>& target, IndexWindow in, LevelWindow out,
                       const std::uint8_t* mask, std::uint8_t solid) {
    constexpr const DitherRow& dither = dither_table[Row];
    constexpr int den = dither.denominator;
    std::array<std::int32_t, 256> base;
    for (int i = 0; i < 256; ++i) base[i] = target[i] * den + den / 2 + 128 * den;
    ErrorRow rows[dither_reach_y + 1]{};
    for (int r = 0; r < greys_height; ++r) {
        const int dir = r % 2 == 0 ? 1 : -1;
        ErrorRow& here = rows[r % (dither_reach_y + 1)];
        const std::uint8_t* src = in.first + r * in.stride;
        std::uint8_t* dst = out.first + r * out.stride;
        const std::uint8_t* row_mask = mask ? mask + r * greys_width : nullptr;
        for (int i = 0; i < greys_width; ++i) {
            const int c = dir > 0 ? i : greys_width - 1 - i;
            const std::int32_t t = (base[src[c]] + here[c + spare]) / den;
            int e = (t & 255) - 128;
            if (row_mask && row_mask[c]) {
                e = 0;
                dst[c] = solid;
            } else {
                dst[c] = static_cast<std::uint8_t>(t >> 8);
            }
#pragma GCC unroll 8
            for (int k = 0; k < dither.tap_count; ++k) {
                const DitherTap& tap = dither.taps[static_cast<std::size_t>(k)];
                rows[(r + tap.dy) % (dither_reach_y + 1)][c + tap.dx * dir + spare] += e * tap.weight;
            }
        }
        here.fill(0);
    }
}

using Diffusion = void (*)(const std::array<std::int32_t, 256>&, IndexWindow, LevelWindow,
                           const std::uint8_t*, std::uint8_t);
template <std::size_t... Row>
constexpr std::array<Diffusion, sizeof...(Row)> diffusions(std::index_sequence<Row...>) {
    return {&convert_diffusion<Row>...};
}
constexpr auto diffusion_of = diffusions(std::make_index_sequence<dither_count>());

// --- Options ---

constexpr std::string_view tone_names[] = {"classic", "lcd"};

// "+" once at most, then a whole number, to the end.
bool read_number(std::string_view text, int& value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// The same for a decimal: digits, a point, an exponent, as from_chars
// reads them. strtod stands in for the floating-point from_chars, which the
// web build's C++ library lacks; what strtod takes besides (leading space,
// hexadecimal) is refused first. The program runs in the "C" locale.
bool read_number(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    if (text.empty() || text.find_first_of(" \t\n\v\f\rxX") != std::string_view::npos) return false;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size() || errno == ERANGE) return false;
    value = v;
    return true;
}

GreyOptionResult bad(std::string_view name, std::string_view value, const char* allowed) {
    return {GreyOptionStatus::bad_value, std::string(name) + " " + std::string(value) + ": not " + allowed};
}

// The shortest decimal that reads back as `v` (what to_chars gives, which
// the web build's C++ library lacks for floating point).
void append_number(std::string& out, double v) {
    char buf[40];
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    out += buf;
}

// 2^(n/8) for n = -16..16, rounded to two decimals.
constexpr double factor_steps[] = {0.25, 0.27, 0.3,  0.32, 0.35, 0.39, 0.42, 0.46, 0.5,  0.55, 0.59,
                                   0.65, 0.71, 0.77, 0.84, 0.92, 1.0,  1.09, 1.19, 1.3,  1.41, 1.54,
                                   1.68, 1.83, 2.0,  2.18, 2.38, 2.59, 2.83, 3.08, 3.36, 3.67, 4.0};

bool step_factor(double& v, int direction) {
    if (direction > 0) {
        const auto it = std::upper_bound(std::begin(factor_steps), std::end(factor_steps), v);
        if (it == std::end(factor_steps)) return false;
        v = *it;
    } else {
        const auto it = std::lower_bound(std::begin(factor_steps), std::end(factor_steps), v);
        if (it == std::begin(factor_steps)) return false;
        v = *(it - 1);
    }
    return true;
}

} // namespace

GreyTables make_grey_tables(const GreySettings& settings) {
    GreyTables t;
    t.settings = held(settings);
    const GreySettings& s = t.settings;
    for (int sum = 0; sum <= sum_max; ++sum) {
        const double x = apply_tone(sum, sum_max, sum_middle, 3, s);
        t.level[sum] = static_cast<std::uint8_t>(std::min(7, static_cast<int>(x / 24)));
        t.target[sum] = static_cast<std::uint16_t>(std::lround(x * white_target / sum_max));
    }
    return t;
}

void convert_to_greys(const GreyTables& tables, const Palette& palette, IndexWindow in, LevelWindow out,
                      const SurroundMask* surround) {
    const GreySettings& s = tables.settings;
    // The search works on lights, whatever the tone.
    if (s.tone != Tone::classic || s.auto_levels || dither_row(s.dither).kind == DitherKind::search) {
        convert_linear(make_linear_targets(s, palette, in, surround), s.dither, in, out, surround);
        return;
    }
    // Without dithering the surround, one colour, is one level already.
    if (s.dither == Dither::none) {
        std::array<std::uint8_t, 256> level;
        for (int i = 0; i < 256; ++i) level[i] = tables.level[palette_sum(palette, i)];
        convert_none(level, in, out);
        return;
    }
    std::array<std::int32_t, 256> target;
    for (int i = 0; i < 256; ++i) target[i] = tables.target[palette_sum(palette, i)];
    // The surround's level, from its first pixel (all have the same colour).
    const std::uint8_t* mask = nullptr;
    std::uint8_t solid = 0;
    for (int p = 0; surround && !mask && p < greys_width * greys_height; ++p)
        if ((*surround)[p]) {
            mask = surround->data();
            solid = solid_level(target[in.first[(p / greys_width) * in.stride + p % greys_width]]);
        }
    if (dither_row(s.dither).kind == DitherKind::diffusion)
        diffusion_of[static_cast<std::size_t>(dither_row(s.dither).dither)](target, in, out, mask, solid);
    else
        convert_bayer(target, in, out, mask, solid);
}

GreyOptionResult set_grey_option(GreySettings& settings, std::string_view name, std::string_view value) {
    if (name == "--brightness") {
        int v = 0;
        if (!read_number(value, v) || v < -brightness_limit || v > brightness_limit)
            return bad(name, value, "a whole number from -63 to 63");
        settings.brightness = v;
    } else if (name == "--contrast" || name == "--gamma") {
        double v = 0;
        if (!read_number(value, v) || !(v >= tone_factor_min && v <= tone_factor_max))
            return bad(name, value, "a number from 0.25 to 4");
        (name == "--contrast" ? settings.contrast : settings.gamma) = v;
    } else if (name == "--dither") {
        const auto it = std::find_if(std::begin(dither_table), std::end(dither_table),
                                     [&](const DitherRow& row) { return row.name == value; });
        if (it == std::end(dither_table)) {
            std::string names = "one of ";
            for (const DitherRow& row : dither_table)
                names += std::string(row.name) + (&row == &dither_table[dither_count - 1] ? "" : ", ");
            return bad(name, value, names.c_str());
        }
        settings.dither = it->dither;
    } else if (name == "--tone") {
        const auto it = std::find(std::begin(tone_names), std::end(tone_names), value);
        if (it == std::end(tone_names)) return bad(name, value, "one of classic, lcd");
        settings.tone = static_cast<Tone>(it - std::begin(tone_names));
    } else if (name == "--lcd-gamma") {
        double v = 0;
        if (!read_number(value, v) || !(v >= lcd_gamma_min && v <= lcd_gamma_max))
            return bad(name, value, "a number from 0.25 to 4");
        settings.lcd_gamma = v;
    } else if (is_grey_flag(name)) {
        return {GreyOptionStatus::bad_value, std::string(name) + " takes no value"};
    } else {
        return {GreyOptionStatus::not_grey_option, std::string(name) + ": not a grey option"};
    }
    return {};
}

bool is_grey_flag(std::string_view name) { return name == "--auto-levels"; }

void set_grey_flag(GreySettings& settings, std::string_view name) {
    if (name == "--auto-levels") settings.auto_levels = true;
}

Tone picture_tone(bool photo) { return photo ? Tone::lcd : Tone::classic; }

Dither tone_dither(Tone tone) { return tone == Tone::lcd ? Dither::search : Dither::none; }

GreySettings default_grey_settings(Tone tone) {
    GreySettings s;
    s.tone = tone;
    s.dither = tone_dither(tone);
    return s;
}

void settle_grey_options(GreySettings& settings, bool dither_given, bool tone_given, Tone picture) {
    if (!tone_given) settings.tone = picture;
    if (!dither_given) settings.dither = tone_dither(settings.tone);
}

GreyOptionResult parse_grey_options(std::string_view text, GreySettings& settings) {
    GreySettings parsed = settings;
    bool dither_given = false;
    auto word = [&]() {
        const std::size_t start = std::min(text.size(), text.find_first_not_of(" \t\n"));
        text.remove_prefix(start);
        const std::size_t end = std::min(text.size(), text.find_first_of(" \t\n"));
        const std::string_view w = text.substr(0, end);
        text.remove_prefix(end);
        return w;
    };
    for (std::string_view name = word(); !name.empty(); name = word()) {
        std::string_view value;
        if (is_grey_flag(name)) {
            set_grey_flag(parsed, name);
            continue;
        }
        if (const std::size_t eq = name.find('='); eq != std::string_view::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        } else {
            value = word();
            if (value.empty()) return {GreyOptionStatus::bad_value, std::string(name) + " needs a value"};
        }
        GreyOptionResult r = set_grey_option(parsed, name, value);
        if (r.status != GreyOptionStatus::ok) return r;
        dither_given = dither_given || name == "--dither";
    }
    if (!dither_given)
        parsed.dither =
            settings.dither == tone_dither(settings.tone) ? tone_dither(parsed.tone) : settings.dither;
    settings = parsed;
    return {};
}

std::vector<std::string> grey_option_list(const GreySettings& settings, Tone picture) {
    const GreySettings defaults;
    std::vector<std::string> out;
    auto number = [](const char* name, double v) {
        std::string option = name;
        option += ' ';
        append_number(option, v);
        return option;
    };
    if (settings.tone != picture) out.push_back(std::string("--tone ") + tone_name(settings.tone));
    if (settings.dither != tone_dither(settings.tone))
        out.push_back(std::string("--dither ") + dither_name(settings.dither));
    if (settings.brightness != defaults.brightness)
        out.push_back("--brightness " + std::to_string(settings.brightness));
    if (settings.contrast != defaults.contrast) out.push_back(number("--contrast", settings.contrast));
    if (settings.gamma != defaults.gamma) out.push_back(number("--gamma", settings.gamma));
    if (settings.auto_levels) out.push_back("--auto-levels");
    if (settings.lcd_gamma != defaults.lcd_gamma) out.push_back(number("--lcd-gamma", settings.lcd_gamma));
    return out;
}

std::string format_grey_options(const GreySettings& settings, Tone picture) {
    std::string out;
    for (const std::string& option : grey_option_list(settings, picture))
        out += (out.empty() ? "" : " ") + option;
    return out;
}

const char* dither_name(Dither dither) { return dither_row(dither).name.data(); }

const char* tone_name(Tone tone) {
    const auto i = static_cast<std::size_t>(tone);
    return i < std::size(tone_names) ? tone_names[i].data() : "classic";
}

bool step_brightness(GreySettings& settings, int direction) {
    const int b = settings.brightness;
    int to;
    if (direction > 0) {
        // The next multiple of 4 above (floor division for negatives).
        to = std::min(brightness_limit, (b >= 0 ? b / 4 : (b - 3) / 4) * 4 + 4);
        if (b >= brightness_limit) return false;
    } else {
        to = std::max(-brightness_limit, (b > 0 ? (b + 3) / 4 : b / 4) * 4 - 4);
        if (b <= -brightness_limit) return false;
    }
    settings.brightness = to;
    return true;
}

bool step_contrast(GreySettings& settings, int direction) {
    return step_factor(settings.contrast, direction);
}
bool step_gamma(GreySettings& settings, int direction) { return step_factor(settings.gamma, direction); }
bool step_lcd_gamma(GreySettings& settings, int direction) {
    return step_factor(settings.lcd_gamma, direction);
}

void cycle_dither(GreySettings& settings) {
    settings.dither = static_cast<Dither>((static_cast<int>(settings.dither) + 1) % dither_count);
}

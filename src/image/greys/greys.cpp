#include "image/greys/greys.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <system_error>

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
    if (static_cast<int>(s.dither) > static_cast<int>(Dither::bayer)) h.dither = Dither::none;
    if (static_cast<int>(s.tone) > static_cast<int>(Tone::lcd)) h.tone = Tone::classic;
    return h;
}

int palette_sum(const Palette& palette, int index) {
    return (palette[index * 3] & 63) + (palette[index * 3 + 1] & 63) + (palette[index * 3 + 2] & 63);
}

// The classic 8x8 ordered-dither index matrix.
constexpr std::uint8_t bayer_index[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},    {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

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

// Error rows: one spare column on each side takes what falls off the window.
using ErrorRow = std::array<std::int32_t, greys_width + 2>;
constexpr int spare = 1;

// Pixels are quantised to the nearest level. The error a pixel passes on is
// within -128..127 (1/256 levels), and what a pixel receives is a weighted
// mean of such errors with weights summing to at most 1, so the value stays
// within -1/2..7 1/2 levels and the level within 0..7 without a clamp.

// Floyd-Steinberg along one row in direction Dir (+1 or -1): 7/16 ahead,
// 3/16 behind below, 5/16 below, 1/16 ahead below. Values are in 1/4096
// levels with half a level added, so the level is the bits above 12 and
// the error the 8 bits under them; errors reach the row below in 1/16 units,
// rounded once where they arrive, so none is lost inside the window. The
// chain from one pixel to the next is kept to four steps: the error ahead is
// carried as 7 * (error + 128) and the offset is in `base16`.
// A surround pixel (`mask` set) keeps `solid`: what reaches it is dropped
// and it passes no error on.
template <int Dir, bool Masked>
void floyd_steinberg_row(const std::int32_t* base16, const std::uint8_t* src, std::uint8_t* dst,
                         const std::int32_t* below, std::int32_t* next, const std::uint8_t* mask,
                         std::uint8_t solid) {
    constexpr int first = Dir > 0 ? 0 : greys_width - 1;
    int ahead = 7 * 128;  // no error yet
    int behind_below = 0; // next[c - Dir] so far: e(c - 2 Dir) + 5 e(c - Dir)
    int here_below = 0;   // next[c] so far: e(c - Dir)
#pragma GCC unroll 4
    for (int i = 0, c = first; i < greys_width; ++i, c += Dir) {
        const int t = base16[src[c]] + below[c] + ahead;
        int m = t & 0xFF0; // 16 * (error + 128)
        if (Masked && mask[c]) {
            m = 16 * 128;
            dst[c] = solid;
        } else {
            dst[c] = static_cast<std::uint8_t>(t >> 12);
        }
        ahead = (m >> 1) - (m >> 4);
        const int e = (m >> 4) - 128;
        next[c - Dir] = behind_below + 3 * e;
        behind_below = here_below + 5 * e;
        here_below = e;
    }
    next[first + (greys_width - 1) * Dir] = behind_below;
}

template <bool Masked>
void convert_floyd_steinberg(const std::array<std::int32_t, 256>& target, IndexWindow in, LevelWindow out,
                             const std::uint8_t* mask, std::uint8_t solid) {
    std::array<std::int32_t, 256> base16;
    // Rounding of the 1/16 units, half a level, and the offset of `ahead`.
    for (int i = 0; i < 256; ++i) base16[i] = target[i] * 16 + 8 + 16 * 128 - 7 * 128;
    ErrorRow a{}, b{};
    ErrorRow* below = &a;
    ErrorRow* next = &b;
    for (int r = 0; r < greys_height; ++r) {
        const std::uint8_t* src = in.first + r * in.stride;
        std::uint8_t* dst = out.first + r * out.stride;
        const std::uint8_t* row_mask = Masked ? mask + r * greys_width : nullptr;
        if (r % 2 == 0)
            floyd_steinberg_row<1, Masked>(base16.data(), src, dst, below->data() + spare,
                                           next->data() + spare, row_mask, solid);
        else
            floyd_steinberg_row<-1, Masked>(base16.data(), src, dst, below->data() + spare,
                                            next->data() + spare, row_mask, solid);
        std::swap(below, next);
    }
}

// Atkinson along one row: 1/8 to each of two ahead, three below and one two
// rows down; the other 2/8 are dropped on purpose, which keeps highlights
// and shadows clean. Values in 1/2048 levels with half a level added; the
// errors ahead are carried as error + 128, the offset is in `base8`.
template <int Dir, bool Masked>
void atkinson_row(const std::int32_t* base8, const std::uint8_t* src, std::uint8_t* dst,
                  const std::int32_t* below, std::int32_t* next, std::int32_t* after,
                  const std::uint8_t* mask, std::uint8_t solid) {
    constexpr int first = Dir > 0 ? 0 : greys_width - 1;
    int m1 = 128, m2 = 128; // error + 128 of the pixel before and the one before that
    for (int i = 0, c = first; i < greys_width; ++i, c += Dir) {
        const int t = (base8[src[c]] + below[c] + m2 + m1) >> 3;
        int m = t & 255;
        if (Masked && mask[c]) {
            m = 128;
            dst[c] = solid;
        } else {
            dst[c] = static_cast<std::uint8_t>(t >> 8);
        }
        // next[c - Dir] is complete with this pixel's error.
        next[c - Dir] += m2 + m1 + m - 3 * 128;
        after[c] = m - 128;
        m2 = m1;
        m1 = m;
    }
    next[first + (greys_width - 1) * Dir] += m2 + m1 - 2 * 128;
}

template <bool Masked>
void convert_atkinson(const std::array<std::int32_t, 256>& target, IndexWindow in, LevelWindow out,
                      const std::uint8_t* mask, std::uint8_t solid) {
    std::array<std::int32_t, 256> base8;
    for (int i = 0; i < 256; ++i) base8[i] = target[i] * 8 + 4 + 8 * 128 - 2 * 128;
    ErrorRow rows[3]{};
    ErrorRow* below = &rows[0];
    ErrorRow* next = &rows[1];
    ErrorRow* after = &rows[2];
    for (int r = 0; r < greys_height; ++r) {
        const std::uint8_t* src = in.first + r * in.stride;
        std::uint8_t* dst = out.first + r * out.stride;
        const std::uint8_t* row_mask = Masked ? mask + r * greys_width : nullptr;
        if (r % 2 == 0)
            atkinson_row<1, Masked>(base8.data(), src, dst, below->data() + spare, next->data() + spare,
                                    after->data() + spare, row_mask, solid);
        else
            atkinson_row<-1, Masked>(base8.data(), src, dst, below->data() + spare, next->data() + spare,
                                     after->data() + spare, row_mask, solid);
        // What was two rows down is now one row down; the row just used
        // takes the errors two rows down from the next row, all of them set.
        ErrorRow* done = below;
        below = next;
        next = after;
        after = done;
    }
}

// --- Options ---

constexpr std::string_view dither_names[] = {"none", "floyd-steinberg", "atkinson", "bayer"};
constexpr std::string_view tone_names[] = {"classic", "lcd"};

// The dithering a tone has when no --dither says otherwise.
Dither tone_dither(Tone tone) { return tone == Tone::lcd ? Dither::floyd_steinberg : Dither::none; }

// "+" once at most, removed; false when a "-" follows it.
bool drop_plus(std::string_view& text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    return true;
}

// A whole number, to the end.
bool read_number(std::string_view text, int& value) {
    if (!drop_plus(text)) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// A decimal, to the end: an optional "-", digits with at most one point
// (at least one digit), an optional exponent. Checked here and then read by
// strtod, since not every standard library the core is built with has
// from_chars for doubles; the check keeps out what strtod alone would take
// (spaces, hexadecimal, inf, nan).
bool read_number(std::string_view text, double& value) {
    if (!drop_plus(text)) return false;
    std::size_t i = 0, digits = 0;
    auto take_digits = [&] {
        std::size_t n = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++n;
        return n;
    };
    if (i < text.size() && text[i] == '-') ++i;
    digits += take_digits();
    if (i < text.size() && text[i] == '.') ++i, digits += take_digits();
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (take_digits() == 0) return false;
    }
    if (i != text.size()) return false;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    value = std::strtod(copy.c_str(), &end);
    return errno == 0 && end == copy.c_str() + copy.size();
}

GreyOptionResult bad(std::string_view name, std::string_view value, const char* allowed) {
    return {GreyOptionStatus::bad_value, std::string(name) + " " + std::string(value) + ": not " + allowed};
}

// The shortest text that reads back as v: the fewest significant digits
// that strtod takes back to the same double (to_chars does this, but not
// every standard library the core is built with has it for doubles).
void append_number(std::string& out, double v) {
    char buf[32];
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
    if (s.tone != Tone::classic || s.auto_levels) {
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
    switch (s.dither) {
    case Dither::floyd_steinberg:
        if (mask)
            convert_floyd_steinberg<true>(target, in, out, mask, solid);
        else
            convert_floyd_steinberg<false>(target, in, out, nullptr, 0);
        break;
    case Dither::atkinson:
        if (mask)
            convert_atkinson<true>(target, in, out, mask, solid);
        else
            convert_atkinson<false>(target, in, out, nullptr, 0);
        break;
    default: convert_bayer(target, in, out, mask, solid); break;
    }
}

void convert_to_greys(GreyMemo& memo, const GreyTables& tables, const Palette& palette, IndexWindow in,
                      LevelWindow out, const SurroundMask* surround) {
    static const SurroundMask none{};
    const SurroundMask& mask = surround ? *surround : none;
    bool same =
        memo.valid && memo.settings == tables.settings && memo.palette == palette && memo.surround == mask;
    for (int r = 0; same && r < greys_height; ++r)
        same = std::memcmp(memo.indices.data() + r * greys_width, in.first + r * in.stride, greys_width) == 0;
    if (!same) {
        for (int r = 0; r < greys_height; ++r)
            std::memcpy(memo.indices.data() + r * greys_width, in.first + r * in.stride, greys_width);
        convert_to_greys(tables, palette, {memo.indices.data(), greys_width},
                         {memo.levels.data(), greys_width}, &mask);
        memo.surround = mask;
        memo.settings = tables.settings;
        memo.palette = palette;
        memo.valid = true;
    }
    for (int r = 0; r < greys_height; ++r)
        std::memcpy(out.first + r * out.stride, memo.levels.data() + r * greys_width, greys_width);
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
        const auto it = std::find(std::begin(dither_names), std::end(dither_names), value);
        if (it == std::end(dither_names))
            return bad(name, value, "one of none, floyd-steinberg, atkinson, bayer");
        settings.dither = static_cast<Dither>(it - std::begin(dither_names));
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

void settle_grey_options(GreySettings& settings, bool dither_given) {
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

std::vector<std::string> grey_option_list(const GreySettings& settings) {
    const GreySettings defaults;
    std::vector<std::string> out;
    auto number = [](const char* name, double v) {
        std::string option = name;
        option += ' ';
        append_number(option, v);
        return option;
    };
    if (settings.tone != defaults.tone) out.push_back(std::string("--tone ") + tone_name(settings.tone));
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

std::string format_grey_options(const GreySettings& settings) {
    std::string out;
    for (const std::string& option : grey_option_list(settings)) out += (out.empty() ? "" : " ") + option;
    return out;
}

const char* dither_name(Dither dither) {
    const auto i = static_cast<std::size_t>(dither);
    return i < std::size(dither_names) ? dither_names[i].data() : "none";
}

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
    settings.dither = static_cast<Dither>((static_cast<int>(settings.dither) + 1) % 4);
}

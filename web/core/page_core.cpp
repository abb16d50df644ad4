// The page's way into the core: C functions over one global record, the
// picture open in the page, for the page's script to call through
// WebAssembly. The page decodes pictures with the browser (or libheif) and
// hands over RGBA; PCX files come as their bytes and go through the same
// reader as the command line. Capturing, greys, the .85S and the repeat
// options are the program's own code, so the page writes the same bytes as
// `tintcrop --keys enter` with the options it shows.
//
// Strings returned stay valid until the next call that returns one; byte
// blocks returned stay valid until the next call of the same function.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "calcfile/ti85.h"
#include "capture/capture.h"
#include "capture/framing_numbers.h"
#include "image/decode/decode_picture.h"
#include "image/decode/private/decode_parts.h"
#include "image/greys/dithers.h"
#include "image/greys/greys.h"
#include "image/greys/lcd_model.h"
#include "image/image.h"
#include "image/pcx.h"
#include "outputs/batch_names.h"

namespace {

struct PagePicture {
    std::uint32_t width = 0, height = 0;
    Palette palette{};
    std::vector<std::uint8_t> indices; // PCX
    std::vector<std::uint8_t> pixels;  // RGBA as handed in, then RGB in place
    bool indexed = false;
    Framing framing;
    bool bright_surround = false;
    std::uint8_t darkest = 0, brightest = 0; // palette entries, indexed pictures
    // sRGB pictures: the darkest and brightest pixel colour.
    std::array<std::uint8_t, 3> dark_rgb{0, 0, 0}, bright_rgb{255, 255, 255};
};

PagePicture page;
GreySettings greys; // kept from picture to picture, as the page's controls are
std::string text_out;
std::vector<std::uint8_t> file_out;
std::array<std::uint8_t, capture_pixels> levels_out{};
std::array<std::uint8_t, 8 * 4> look_out{};

const char* give(std::string text) {
    text_out = std::move(text);
    return text_out.c_str();
}

PictureView view_of(const PagePicture& p) {
    PictureView v;
    v.width = p.width;
    v.height = p.height;
    if (p.indexed) {
        v.indices = p.indices.data();
        v.palette = &p.palette;
    } else {
        v.rgb = p.pixels.data();
    }
    return v;
}

SurroundColour surround_of(const PagePicture& p) {
    SurroundColour s;
    s.index = p.bright_surround ? p.brightest : p.darkest;
    s.rgb = p.bright_surround ? p.bright_rgb : p.dark_rgb;
    return s;
}

// The palette entries of least and most brightness, (r + g + b) / 3, the
// first of equals, as the framing view chooses its surround.
void choose_surround_entries(PagePicture& p) {
    int lowest = 255, highest = 0;
    p.darkest = p.brightest = 0;
    for (int i = 0; i < 256; ++i) {
        const int brightness = (p.palette[3 * i] + p.palette[3 * i + 1] + p.palette[3 * i + 2]) / 3;
        if (brightness < lowest) lowest = brightness, p.darkest = static_cast<std::uint8_t>(i);
        if (brightness > highest) highest = brightness, p.brightest = static_cast<std::uint8_t>(i);
    }
}

} // namespace

extern "C" {

// The reason of the last refusal, one line.
EMSCRIPTEN_KEEPALIVE const char* tc_text() { return text_out.c_str(); }

// A picture of width x height opened from RGBA the page decoded: returns
// where to write its width * height * 4 bytes, or null (with the reason in
// tc_text) when the size is beyond what the program opens.
EMSCRIPTEN_KEEPALIVE std::uint8_t* tc_rgba_picture(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (width == 0 || height == 0 || width > picture_max_side || height > picture_max_side ||
        pixels > picture_max_pixels) {
        give(std::to_string(width) + "x" + std::to_string(height) + " pixels: more than " +
             std::to_string(picture_max_side) + " a side or " + std::to_string(picture_max_pixels >> 20) +
             " megapixels");
        return nullptr;
    }
    page = PagePicture{};
    page.width = width;
    page.height = height;
    page.pixels.assign(pixels * 4, 0);
    return page.pixels.data();
}

// The RGBA is written: transparency is laid over white as the loader lays
// it. A picture of few enough colours that the loader would not reduce is
// kept as indices and their palette, exactly as the loader keeps it, so
// that it is captured the same way; any other is packed to RGB where it is.
EMSCRIPTEN_KEEPALIVE void tc_rgba_written() {
    std::uint8_t* rgba = page.pixels.data();
    const std::size_t n = std::size_t{page.width} * page.height;
    int low = 1 << 30, high = -1;
    for (std::size_t i = 0; i < n; ++i, rgba += 4) {
        const std::uint8_t a = rgba[3];
        for (int c = 0; c < 3; ++c) rgba[c] = over_white(rgba[c], a);
        rgba[3] = 255;
        const int sum = rgba[0] + rgba[1] + rgba[2];
        if (sum < low) low = sum, page.dark_rgb = {rgba[0], rgba[1], rgba[2]};
        if (sum > high) high = sum, page.bright_rgb = {rgba[0], rgba[1], rgba[2]};
    }
    if (page.width <= picture_fit_width && page.height <= picture_fit_height) {
        page.indices.resize(n);
        if (index_colours_exactly(page.pixels.data(), n, 0, page.indices.data(), page.palette) ||
            index_colours_exactly(page.pixels.data(), n, 2, page.indices.data(), page.palette)) {
            page.indexed = true;
            choose_surround_entries(page);
            page.pixels = {};
            return;
        }
        page.indices = {};
    }
    std::uint8_t* rgb = page.pixels.data();
    rgba = page.pixels.data();
    for (std::size_t i = 0; i < n; ++i, rgba += 4, rgb += 3)
        rgb[0] = rgba[0], rgb[1] = rgba[1], rgb[2] = rgba[2];
    page.pixels.resize(n * 3);
    page.pixels.shrink_to_fit();
}

// A PCX file's bytes: 0 when it loaded (tc_pcx_rgba then gives its colours
// for the page to draw), otherwise the reader's status with the reason in
// tc_text.
EMSCRIPTEN_KEEPALIVE int tc_pcx_picture(const std::uint8_t* data, std::size_t size) {
    Image image;
    Palette palette{};
    const LoadStatus status = load_pcx_memory(image, data, size, PaletteMode::read, palette);
    if (status != LoadStatus::ok) {
        std::string why = describe_pcx_failure(status, data, size).reason;
        if (const char* name = [&] {
                bool picture = false;
                return unread_format_name(data, size, picture);
            }())
            why = std::string(name) + ", which is not read here";
        give(why.empty() ? "not a 256-colour PCX file" : why);
        return static_cast<int>(status);
    }
    page = PagePicture{};
    page.width = image.width;
    page.height = image.height;
    page.indexed = true;
    page.palette = palette;
    page.indices.assign(image.pixels, image.pixels + image.size);
    choose_surround_entries(page);
    return 0;
}

// The open PCX picture as RGBA for the page to draw.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tc_pcx_rgba() {
    file_out.resize(page.indices.size() * 4);
    for (std::size_t i = 0; i < page.indices.size(); ++i) {
        const std::uint8_t* c = &page.palette[3 * page.indices[i]];
        file_out[4 * i] = dac_to_8bit(c[0]);
        file_out[4 * i + 1] = dac_to_8bit(c[1]);
        file_out[4 * i + 2] = dac_to_8bit(c[2]);
        file_out[4 * i + 3] = 255;
    }
    return file_out.data();
}

// The open picture's width (0) or height (1).
EMSCRIPTEN_KEEPALIVE std::uint32_t tc_picture_size(int which) { return which ? page.height : page.width; }

// The format a file's first bytes announce, as the loader's own table
// tells and names it; "" for anything else, which goes to the PCX reader.
EMSCRIPTEN_KEEPALIVE const char* tc_format(const std::uint8_t* data, std::size_t size) {
    return picture_format_name(sniff_picture_format(data, size));
}

EMSCRIPTEN_KEEPALIVE void tc_set_framing(std::int32_t anchor_x, std::int32_t anchor_y, std::int32_t zoom,
                                         int bright_surround) {
    page.framing = {anchor_x, anchor_y, zoom};
    page.bright_surround = bright_surround != 0;
}

// The tone and dither options, all of them, as the command line takes them:
// 0 when taken, otherwise nothing changes and tc_text says why.
EMSCRIPTEN_KEEPALIVE int tc_set_options(const char* text) {
    GreySettings s;
    const GreyOptionResult r = parse_grey_options(text, s);
    if (r.status != GreyOptionStatus::ok) {
        give(r.reason);
        return 1;
    }
    greys = s;
    return 0;
}

// The settings now, for the page's controls: brightness, contrast * 100,
// gamma * 100, dither, tone, LCD gamma * 100, auto-levels.
EMSCRIPTEN_KEEPALIVE int tc_setting(int which) {
    const GreySettings& s = greys;
    switch (which) {
    case 0: return s.brightness;
    case 1: return static_cast<int>(s.contrast * 100 + 0.5);
    case 2: return static_cast<int>(s.gamma * 100 + 0.5);
    case 3: return static_cast<int>(s.dither);
    case 4: return static_cast<int>(s.tone);
    case 5: return static_cast<int>(s.lcd_gamma * 100 + 0.5);
    default: return s.auto_levels ? 1 : 0;
    }
}

// The name of row `i` of the dither table, as --dither takes it; "" past
// its end, so the page lists the rows it has.
EMSCRIPTEN_KEEPALIVE const char* tc_dither_name(int i) {
    return i >= 0 && i < dither_count ? dither_name(static_cast<Dither>(i)) : "";
}

// The dither the tone (0 classic, 1 LCD) brings when no --dither is given.
EMSCRIPTEN_KEEPALIVE int tc_tone_dither(int tone) {
    GreySettings s;
    parse_grey_options(tone ? "--tone lcd" : "--tone classic", s);
    return static_cast<int>(s.dither);
}

// The window's keys for the settings, by the key's character: [ ] - = 9 0 7 8
// d t a. Returns whether anything changed.
EMSCRIPTEN_KEEPALIVE int tc_setting_key(int key) {
    GreySettings& s = greys;
    switch (key) {
    case '[': return step_brightness(s, -1);
    case ']': return step_brightness(s, 1);
    case '-': return step_contrast(s, -1);
    case '=': return step_contrast(s, 1);
    case '9': return step_gamma(s, -1);
    case '0': return step_gamma(s, 1);
    case '7': return step_lcd_gamma(s, -1);
    case '8': return step_lcd_gamma(s, 1);
    case 'd': cycle_dither(s); return 1;
    case 't': s.tone = s.tone == Tone::classic ? Tone::lcd : Tone::classic; return 1;
    case 'a': s.auto_levels = !s.auto_levels; return 1;
    default: return 0;
    }
}

// The framed window's 128 x 64 levels, row by row.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tc_levels() {
    levels_out = capture_levels(capture_window(view_of(page), page.framing, surround_of(page)), greys);
    return levels_out.data();
}

// Level k's colour as RGBA at 4k: the LCD model's (lcd != 0, at the LCD
// gamma in force) or the preview's greys.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tc_look(int lcd) {
    const LcdModel model = make_lcd_model(greys.lcd_gamma);
    constexpr std::uint8_t classic[8] = {0, 8, 16, 24, 32, 40, 48, 63};
    for (int k = 0; k < 8; ++k) {
        for (int c = 0; c < 3; ++c) look_out[4 * k + c] = lcd ? model.srgb[k][c] : dac_to_8bit(classic[k]);
        look_out[4 * k + 3] = 255;
    }
    return look_out.data();
}

// The .85S of the framed window holding variable `name`: its size, the
// bytes at tc_file_bytes.
EMSCRIPTEN_KEEPALIVE std::size_t tc_encode(const char* name) {
    tc_levels();
    file_out = encode_85s(name, GreyWindow{levels_out.data(), capture_columns});
    return file_out.size();
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* tc_file_bytes() { return file_out.data(); }

// The options that give the framed window again on the command line.
EMSCRIPTEN_KEEPALIVE const char* tc_repeat() {
    std::string s = "--at " + format_anchor(page.framing.anchor_x, page.framing.anchor_y) + " --zoom " +
                    format_zoom(page.framing.zoom);
    if (page.bright_surround) s += " --surround bright";
    if (const std::string options = format_grey_options(greys); !options.empty()) s += " " + options;
    return give(std::move(s));
}

// Zoom arithmetic the window's keys and wheel use: one Page Up (direction
// 1) or Page Down (-1) step within the bounds, `notches` wheel notches from
// `base`, and fill and fit for the open picture.
EMSCRIPTEN_KEEPALIVE std::int32_t tc_zoom_step(std::int32_t zoom, int direction) {
    if (direction > 0) return zoom < zoom_max ? zoom_step_in(zoom) : zoom;
    return zoom > zoom_min ? zoom_step_out(zoom) : zoom;
}
EMSCRIPTEN_KEEPALIVE std::int32_t tc_wheel_zoom(std::int32_t base, int notches) {
    return wheel_zoom(base, notches);
}
EMSCRIPTEN_KEEPALIVE std::int32_t tc_fill_zoom() { return fill_zoom(page.width, page.height); }
EMSCRIPTEN_KEEPALIVE std::int32_t tc_fit_zoom() { return fit_zoom(page.width, page.height); }
EMSCRIPTEN_KEEPALIVE std::int32_t tc_zoom_bound(int which) {
    return which > 0 ? zoom_given_max : zoom_given_min;
}

// The variable names for several files' names (one a line): one a line, in
// the same order, typeable and unique as a batch makes them.
EMSCRIPTEN_KEEPALIVE const char* tc_names(const char* file_names) {
    std::vector<std::string> wanted;
    for (std::string_view rest = file_names; !rest.empty();) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view name = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // The stem: no folder, no extension (a leading dot is part of it).
        if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos)
            name.remove_prefix(slash + 1);
        if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0)
            name = name.substr(0, dot);
        wanted.push_back(typeable_name(std::string(name)));
    }
    std::string out;
    for (const std::string& name : assign_batch_names(wanted)) out += name + "\n";
    return give(std::move(out));
}

} // extern "C"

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
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "calcfile/ti85.h"
#include "capture/capture.h"
#include "capture/framing_numbers.h"
#include "capture/framing_read.h"
#include "capture/framing_scale.h"
#include "capture/subject.h"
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
    Framing framing; // in the picture's own pixels, which are the file's
    // The window draws a picture over 2048 x 1024 from a copy that fits
    // there, and its zoom keys step the copy's zoom: the copy's framing
    // where a zoom key left it, while `framing` is still what it gave.
    std::uint32_t copy_width = 0, copy_height = 0;
    bool on_copy = false;
    Framing copy_framing;
    // A JPEG is read as the program reads it, at the DCT scale M/8 the
    // framing needs: the browser's whole decode reduced to that size, the
    // last scale asked for kept.
    bool jpeg = false;
    int reduced_eighths = 0;
    std::uint32_t reduced_width = 0, reduced_height = 0;
    std::vector<std::uint8_t> reduced;
    // The subject's score, made from the pixels a capture reads (`source`).
    SubjectMap subject;
    const void* subject_source = nullptr;
    bool bright_surround = false;
    std::uint8_t darkest = 0, brightest = 0; // palette entries, indexed pictures
};

PagePicture page;
// The tone and dither options as the page's controls give them, kept from
// picture to picture, and the settings they make over the open picture's
// defaults (the LCD tone for a photo, the DOS conversion for a picture kept
// at its exact colours), as the command line makes them.
std::string grey_options;
GreySettings greys = default_grey_settings(picture_tone(true)); // before any picture: a photo's
std::string text_out;
std::vector<std::uint8_t> file_out;
std::array<std::uint8_t, capture_pixels> levels_out{};
std::array<std::uint8_t, 8 * 4> look_out{};

const char* give(std::string text) {
    text_out = std::move(text);
    return text_out.c_str();
}

// The whole decode at M/8 of its size (rounded up, as the decoder rounds):
// each pixel the area average, in the sRGB values themselves, of the
// decoded pixels it covers, as a scaled IDCT averages the stored values.
void reduce_to_eighths(PagePicture& p, int eighths) {
    const std::uint32_t w = jpeg_scaled_side(p.width, eighths), h = jpeg_scaled_side(p.height, eighths);
    const double step = 8.0 / eighths; // decoded pixels per reduced pixel
    // Per reduced column (row): its first decoded pixel and their weights.
    struct Span {
        std::uint32_t first = 0;
        std::vector<float> weights;
    };
    auto spans = [&](std::uint32_t out, std::uint32_t in) {
        std::vector<Span> all(out);
        for (std::uint32_t k = 0; k < out; ++k) {
            const double lo = k * step, hi = std::min<double>((k + 1) * step, in);
            Span& span = all[k];
            span.first = static_cast<std::uint32_t>(lo);
            for (std::uint32_t i = span.first; i < in && i < hi; ++i)
                span.weights.push_back(
                    static_cast<float>((std::min<double>(i + 1, hi) - std::max<double>(i, lo)) / (hi - lo)));
        }
        return all;
    };
    const std::vector<Span> columns = spans(w, p.width), rows = spans(h, p.height);
    p.reduced.assign(std::size_t{w} * h * 3, 0);
    std::vector<float> across(std::size_t{w} * 3), sum(std::size_t{w} * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (std::size_t j = 0; j < rows[y].weights.size(); ++j) {
            const std::uint8_t* row = &p.pixels[std::size_t{rows[y].first + j} * p.width * 3];
            for (std::uint32_t x = 0; x < w; ++x) {
                float r = 0, g = 0, b = 0;
                const std::uint8_t* q = row + std::size_t{columns[x].first} * 3;
                for (const float weight : columns[x].weights) {
                    r += weight * q[0], g += weight * q[1], b += weight * q[2];
                    q += 3;
                }
                const float wy = rows[y].weights[j];
                sum[3 * x] += wy * r, sum[3 * x + 1] += wy * g, sum[3 * x + 2] += wy * b;
            }
        }
        for (std::size_t i = 0; i < sum.size(); ++i)
            p.reduced[std::size_t{y} * w * 3 + i] =
                static_cast<std::uint8_t>(std::clamp(std::lround(sum[i]), 0L, 255L));
    }
    p.reduced_eighths = eighths;
    p.subject_source = nullptr; // the same block may hold the new pixels
    p.reduced_width = w;
    p.reduced_height = h;
}

PictureView view_of(PagePicture& p) {
    PictureView v;
    v.width = p.width;
    v.height = p.height;
    if (p.indexed) {
        v.indices = p.indices.data();
        v.palette = &p.palette;
        return v;
    }
    v.rgb = p.pixels.data();
    const int eighths = p.jpeg ? framing_jpeg_eighths(p.width, p.height, p.framing.zoom) : 8;
    if (eighths == 8) return v;
    if (p.reduced_eighths != eighths) reduce_to_eighths(p, eighths);
    v.width = p.reduced_width;
    v.height = p.reduced_height;
    v.rgb = p.reduced.data();
    v.file_width = p.width;
    v.file_height = p.height;
    v.scale_x = v.scale_y = eighths / 8.0;
    return v;
}

SurroundColour surround_of(const PagePicture& p) {
    SurroundColour s;
    s.index = p.bright_surround ? p.brightest : p.darkest;
    // A photo's surround is black or white, as the window captures it.
    const std::uint8_t v = p.bright_surround ? 255 : 0;
    s.rgb = {v, v, v};
    return s;
}

// Sets the picture's size and the size of the copy the window would draw.
void set_size(PagePicture& p, std::uint32_t width, std::uint32_t height) {
    p.width = width;
    p.height = height;
    fit_size(width, height, picture_fit_width, picture_fit_height, p.copy_width, p.copy_height);
}
bool drawn_from_copy(const PagePicture& p) { return p.copy_width != p.width || p.copy_height != p.height; }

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

Tone tone_of(const PagePicture& p) { return picture_tone(!p.indexed); }

void settle_greys() {
    GreySettings s = default_grey_settings(tone_of(page));
    parse_grey_options(grey_options, s);
    greys = s;
}

void tc_set_framing_to(const Framing& framing) {
    page.framing = framing;
    page.on_copy = false;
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
    set_size(page, width, height);
    page.pixels.assign(pixels * 4, 0);
    return page.pixels.data();
}

// The RGBA is written: transparency is laid over white as the loader lays
// it. A picture of few enough colours that the loader would not reduce is
// kept as indices and their palette, exactly as the loader keeps it, so
// that it is captured the same way; any other is packed to RGB where it is.
// A JPEG (jpeg != 0) is always a photo, read at its framing's DCT scale.
EMSCRIPTEN_KEEPALIVE void tc_rgba_written(int jpeg) {
    page.jpeg = jpeg != 0;
    std::uint8_t* rgba = page.pixels.data();
    const std::size_t n = std::size_t{page.width} * page.height;
    for (std::size_t i = 0; i < n; ++i, rgba += 4) {
        const std::uint8_t a = rgba[3];
        for (int c = 0; c < 3; ++c) rgba[c] = over_white(rgba[c], a);
        rgba[3] = 255;
    }
    if (!page.jpeg && page.width <= picture_fit_width && page.height <= picture_fit_height) {
        page.indices.resize(n);
        if (index_colours_exactly(page.pixels.data(), n, 0, page.indices.data(), page.palette) ||
            index_colours_exactly(page.pixels.data(), n, 2, page.indices.data(), page.palette)) {
            page.indexed = true;
            choose_surround_entries(page);
            page.pixels = {};
            settle_greys();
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
    settle_greys();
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
    set_size(page, image.width, image.height);
    page.indexed = true;
    page.palette = palette;
    page.indices.assign(image.pixels, image.pixels + image.size);
    choose_surround_entries(page);
    settle_greys();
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

// The framing the page shows. A framing other than the one in force leaves
// the copy's (what the window's drag or arrows would make of it is not
// followed: the repeat options give the file either way).
EMSCRIPTEN_KEEPALIVE void tc_set_framing(std::int32_t anchor_x, std::int32_t anchor_y, std::int32_t zoom,
                                         int bright_surround) {
    const Framing framing{anchor_x, anchor_y, zoom};
    if (framing != page.framing) page.on_copy = false;
    page.framing = framing;
    page.bright_surround = bright_surround != 0;
}

// The framing in force: its anchor's x (0), y (1) and zoom (2), after any
// of the calls below that move it.
EMSCRIPTEN_KEEPALIVE std::int32_t tc_framing(int which) {
    return which == 0 ? page.framing.anchor_x : which == 1 ? page.framing.anchor_y : page.framing.zoom;
}

// Fill (Shift+F), fit (F) and Home of the open picture, as the window
// works them out in the file's pixels; `fills` says whether Home is fill
// (a picture larger than the window, not a PCX file) or zoom 1.
EMSCRIPTEN_KEEPALIVE void tc_fill() { tc_set_framing_to(file_fill(page.width, page.height)); }
EMSCRIPTEN_KEEPALIVE void tc_fit() { tc_set_framing_to(file_fit(page.width, page.height)); }
EMSCRIPTEN_KEEPALIVE void tc_home(int fills) {
    tc_set_framing_to(file_home(page.width, page.height, fills != 0));
}

// One Page Up (direction 1) or Page Down (-1) from the framing in force, as
// the window steps it: on the copy for a picture over 2048 x 1024 (within
// the copy's bounds), the framing then being the copy's in the file's
// pixels.
EMSCRIPTEN_KEEPALIVE void tc_zoom_key(int direction) {
    if (!drawn_from_copy(page)) {
        Fixed16& zoom = page.framing.zoom;
        if (direction > 0 && zoom < zoom_max) zoom = zoom_step_in(zoom);
        if (direction < 0 && zoom > zoom_min) zoom = zoom_step_out(zoom);
        return;
    }
    Framing copy =
        page.on_copy ? page.copy_framing : rescale_framing(page.framing, page.width, page.copy_width);
    copy.anchor_x = std::clamp<std::int32_t>(copy.anchor_x, INT16_MIN, INT16_MAX);
    copy.anchor_y = std::clamp<std::int32_t>(copy.anchor_y, INT16_MIN, INT16_MAX);
    if (direction > 0 && copy.zoom < copy_zoom_max(page.width, page.copy_width))
        copy.zoom = zoom_step_in(copy.zoom);
    if (direction < 0 && copy.zoom > zoom_min) copy.zoom = zoom_step_out(copy.zoom);
    page.framing = rescale_framing(copy, page.copy_width, page.width);
    page.copy_framing = copy;
    page.on_copy = true;
}

// The tone and dither options, all of them, as the command line takes them
// (no --tone: the picture's own; no --dither: the tone's own): 0 when
// taken, otherwise nothing changes and tc_text says why.
EMSCRIPTEN_KEEPALIVE int tc_set_options(const char* text) {
    GreySettings s = default_grey_settings(tone_of(page));
    const GreyOptionResult r = parse_grey_options(text, s);
    if (r.status != GreyOptionStatus::ok) {
        give(r.reason);
        return 1;
    }
    grey_options = text;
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
    return static_cast<int>(tone_dither(tone ? Tone::lcd : Tone::classic));
}

// The tone the open picture gets when no --tone is given: 1 for the LCD's
// (a photo), 0 for the DOS conversion (a picture kept at its exact colours).
EMSCRIPTEN_KEEPALIVE int tc_picture_tone() { return tone_of(page) == Tone::lcd ? 1 : 0; }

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
    if (const std::string options = format_grey_options(greys, tone_of(page)); !options.empty())
        s += " " + options;
    return give(std::move(s));
}

// The subject framed at the zoom in force (the window's S, --at auto): the
// anchor the program chooses, from the pixels a capture at that zoom reads.
EMSCRIPTEN_KEEPALIVE void tc_subject() {
    const PictureView picture = view_of(page);
    const void* source = picture.rgb != nullptr ? static_cast<const void*>(picture.rgb) : picture.indices;
    if (page.subject_source != source) {
        page.subject = map_subject(picture, page.width, page.height);
        page.subject_source = source;
    }
    const SubjectFraming subject = frame_subject(page.subject, page.framing.zoom);
    tc_set_framing_to({subject.anchor_x, subject.anchor_y, page.framing.zoom});
}

// The wheel's zoom `notches` notches from `base`.
EMSCRIPTEN_KEEPALIVE std::int32_t tc_wheel_zoom(std::int32_t base, int notches) {
    return wheel_zoom(base, notches);
}
// The open picture's zoom range (which < 0: its lowest, else its highest),
// from what shows it whole to the largest zoom.
EMSCRIPTEN_KEEPALIVE std::int32_t tc_zoom_bound(int which) {
    const ZoomRange range = file_zoom_range(page.width, page.height);
    return which > 0 ? range.highest : range.lowest;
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

#include "flow/frame_drawing.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "flow/framing_numbers.h"
#include "flow/preview_screen.h"
#include "flow/version.h"
#include "screen/boxes.h"
#include "screen/font.h"
#include "screen/scaled.h"

namespace {

// The help, in the band above the window's frames: 8 lines of the 8x8 font.
constexpr const char* help_lines[] = {
    "Arrows, drag  move (Alt: 1, Shift: 25)",  "PgUp PgDn wheel zoom  Any key hides",
    "Home  zoom 1, centred  Keypad 5  centre", "F fit  Shift+F fill  B surround",
    "G grey D dither T tone A auto L look",    "[ ] bright  - = contrast  9 0 gamma",
    "7 8 LCD gamma  Ctrl+Z undo  +Shift redo", "Enter capture  Esc quit  F11 fullscreen",
};
constexpr std::int16_t help_bottom = outer_frame.top - 2;
static_assert(1 + 8 * static_cast<int>(std::size(help_lines)) <= help_bottom + 1);

constexpr bool fits_a_line(const char* text) {
    int n = 0;
    while (text[n]) ++n;
    return 4 + 8 * n <= screen_width;
}
static_assert([] {
    for (const char* line : help_lines)
        if (!fits_a_line(line)) return false;
    return true;
}());

void draw_help(std::uint8_t fore, std::uint8_t back) {
    fill_box(0, 0, screen_width - 1, help_bottom, back);
    std::int16_t y = 1;
    for (const char* line : help_lines) {
        draw_text(4, y, line, fore, font_8x8);
        y = static_cast<std::int16_t>(y + 8);
    }
}

} // namespace

void choose_frame_colours(const Palette& palette, ViewState& state) {
    int lowest = 255, highest = 0;
    state.darkest = state.brightest = 0;
    for (int i = 0; i < 256; ++i) {
        int brightness = (palette[i * 3] + palette[i * 3 + 1] + palette[i * 3 + 2]) / 3;
        if (brightness < lowest) {
            lowest = brightness;
            state.darkest = static_cast<std::uint8_t>(i);
        }
        if (brightness > highest) {
            highest = brightness;
            state.brightest = static_cast<std::uint8_t>(i);
        }
    }
}

void draw_picture_and_frames(const Image& image, const ViewState& state, std::uint8_t inner,
                             std::uint8_t outer) {
    clear_screen(state.surround);
    draw_image_scaled(image, view_point_x, view_point_y, state.zoom, state.zoom);
    draw_box(inner_frame.left, inner_frame.top, inner_frame.right, inner_frame.bottom, inner);
    draw_box(outer_frame.left, outer_frame.top, outer_frame.right, outer_frame.bottom, outer);
}

void draw_view_frame(const Image& image, const ViewState& state) {
    const bool dark = state.surround == state.darkest;
    const std::uint8_t back = dark ? state.darkest : state.brightest;
    const std::uint8_t fore = dark ? state.brightest : state.darkest;
    draw_picture_and_frames(image, state, fore, back);
    draw_text(109, 137, version_caption, back, font_8x16);
    draw_text(108, 136, version_caption, fore, font_8x16);
    draw_text(72, 155, "Press Enter to Capture", fore, font_8x8);
    if (state.help_shown) draw_help(fore, back);
}

void convert_window_to_greys(const GreyTables& tables, const Palette& palette, const SurroundMask& surround,
                             GreyMemo* memo) {
    std::uint8_t* const first = draw_target + capture_window.top * screen_width + capture_window.left;
    const IndexWindow in{first, screen_width};
    const LevelWindow out{first, screen_width};
    if (memo)
        convert_to_greys(*memo, tables, palette, in, out, &surround);
    else
        convert_to_greys(tables, palette, in, out, &surround);
}

void find_surround(const Image& image, const ViewState& state, SurroundMask& surround) {
    // Which pixels the picture covers depends on its size, its anchor and
    // the zoom alone, so the grey view, which asks every frame, works it
    // out again only when one of them changed.
    struct Geometry {
        bool held;
        std::uint32_t size;
        std::uint16_t width, height;
        std::int16_t anchor_x, anchor_y;
        Fixed16 zoom;
        bool operator==(const Geometry&) const = default;
    };
    const Geometry now{image.pixels != nullptr, image.size,     image.width, image.height,
                       image.anchor_x,          image.anchor_y, state.zoom};
    static std::optional<Geometry> last;
    static SurroundMask last_surround;
    if (last == now) {
        surround = last_surround;
        return;
    }
    // The picture over two different backgrounds: a pixel it does not cover
    // differs between the two, whatever colours the picture has.
    // Only the window's rows are cleared: the drawing is clipped to the
    // window, and this runs every frame of the grey view.
    static std::vector<std::uint8_t> first(screen_bytes), second(screen_bytes);
    for (int r = capture_window.top; r <= capture_window.bottom; ++r) {
        const auto row = static_cast<std::ptrdiff_t>(r) * screen_width + capture_window.left;
        std::fill_n(first.begin() + row, capture_window.width(), 0);
        std::fill_n(second.begin() + row, capture_window.width(), 1);
    }
    std::uint8_t* const kept = draw_target;
    draw_target = first.data();
    draw_image_scaled_within(image, view_point_x, view_point_y, state.zoom, state.zoom, capture_window);
    draw_target = second.data();
    draw_image_scaled_within(image, view_point_x, view_point_y, state.zoom, state.zoom, capture_window);
    draw_target = kept;
    for (int r = 0; r < greys_height; ++r)
        for (int c = 0; c < greys_width; ++c) {
            const int at = (capture_window.top + r) * screen_width + capture_window.left + c;
            surround[r * greys_width + c] = first[at] != second[at];
        }
    last = now;
    last_surround = surround;
}

std::vector<std::string> grey_view_caption(const ViewState& state) {
    // 39 of the 8x8 font's 40 columns, so the shadow fits too.
    constexpr std::size_t grey_caption_columns = 39;
    std::vector<std::string> options = grey_option_list(state.greys);
    if (state.look != Look::classic) options.push_back(std::string("--look ") + look_name(state.look));
    if (options.empty()) return {"grey view"};
    // Whole options to a line, as many lines as it takes.
    std::vector<std::string> lines;
    for (const std::string& option : options) {
        if (!lines.empty() && lines.back().size() + 1 + option.size() <= grey_caption_columns)
            lines.back() += " " + option;
        else
            lines.push_back(option);
    }
    return lines;
}

void draw_grey_view_frame(const Image& image, const Palette& palette, const ViewState& state,
                          GreyMemo& memo) {
    // The same picture over the same surround as the capture's final frame,
    // so the window converts to exactly what Enter writes; only the window,
    // since the preview's grey covers everything else.
    fill_box(capture_window.left, capture_window.top, capture_window.right, capture_window.bottom,
             state.surround);
    draw_image_scaled_within(image, view_point_x, view_point_y, state.zoom, state.zoom, capture_window);
    SurroundMask surround;
    find_surround(image, state, surround);
    convert_window_to_greys(state.grey_tables, palette, surround, &memo);
    draw_preview_surround();
    draw_shadowed(108, 136, version_caption, font_8x16);
    draw_shadowed(72, 155, "Press Enter to Capture", font_8x8);
    // Below the window while the settings fit four lines there, else above it.
    const std::vector<std::string> lines = grey_view_caption(state);
    auto y = static_cast<std::int16_t>(lines.size() == 1 ? 170 : lines.size() <= 4 ? 166 : 2);
    for (const std::string& line : lines) {
        const auto x =
            static_cast<std::int16_t>(std::max(0, (screen_width - 8 * static_cast<int>(line.size())) / 2));
        draw_shadowed(x, y, line.c_str(), font_8x8);
        y = static_cast<std::int16_t>(y + 8);
    }
    if (state.help_shown) draw_help(preview_inks.light, preview_inks.surround);
}

std::uint8_t grey_level(const Palette& palette, std::uint8_t index) {
    return static_cast<std::uint8_t>((palette[index * 3] + palette[index * 3 + 1] + palette[index * 3 + 2]) /
                                     24);
}

bool surround_in_window(const Image& image, const ViewState& state) {
    // The picture drawn over two different backgrounds into scratch
    // screens: a window pixel it does not cover differs between the two,
    // whatever colours the picture has. The screen buffer is left alone.
    std::vector<std::uint8_t> first(screen_bytes, 0), second(screen_bytes, 1);
    std::uint8_t* const kept = draw_target;
    draw_target = first.data();
    draw_image_scaled(image, view_point_x, view_point_y, state.zoom, state.zoom);
    draw_target = second.data();
    draw_image_scaled(image, view_point_x, view_point_y, state.zoom, state.zoom);
    draw_target = kept;
    for (int y = capture_window.top; y <= capture_window.bottom; ++y)
        for (int x = capture_window.left; x <= capture_window.right; ++x)
            if (first[y * screen_width + x] != second[y * screen_width + x]) return true;
    return false;
}

/*
 * Draws the view around the capture window in two forms, palette colours or grey levels, and works
 * out the levels of that window. Both forms write through the shared draw_target, later drawing
 * covering earlier. For the grey form, view_levels takes a framing first, then a surround and a
 * picture to match it, and passes them to the capture; a WindowMemo keeps the result between
 * calls. Pictures with a photo or a JPEG source are framed in the file's pixels, others in the
 * pixels drawn. The surround test draws into scratch screens instead and puts draw_target back.
 */
#include "ui/frame_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/version.h"
#include "capture/framing_numbers.h"
#include "capture/framing_read.h"
#include "capture/framing_scale.h"
#include "image/decode/photo_source.h"
#include "screen/boxes.h"
#include "screen/font.h"
#include "screen/scaled.h"
#include "ui/keys.h"
#include "ui/preview_screen.h"

namespace {

// The key list, in the band above the window's frames: lines of the 8x8
// font from x = 4.
constexpr std::int16_t help_bottom = outer_frame.top - 2;
constexpr std::size_t help_columns = (screen_width - 4) / 8;
// The band ends at row 65, which gives 8 lines of 39 columns. Lines start at row 1, so eight of
// them end at row 64; a key list that needs more stops the build.
static_assert(key_list_fits(help_columns, help_bottom / 8));

void draw_help(std::uint8_t fore, std::uint8_t back) {
    fill_box(0, 0, screen_width - 1, help_bottom, back);
    std::int16_t y = 1;
    // Built on the first call and kept, so later frames only draw the lines.
    static const std::vector<std::string> lines = key_list_lines(help_columns);
    for (const std::string& line : lines) {
        draw_text(4, y, line.c_str(), fore, font_8x8);
        y = static_cast<std::int16_t>(y + 8);
    }
}

} // namespace

// The comparisons are strict, so among equal entries the lowest index wins. Averages round down:
// (1, 0, 0) counts as 0, the same as black. In a palette that is all black nothing exceeds 0, and
// both indices stay 0.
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

// The frames come last so that the picture cannot cover them. They run just outside columns 97 to
// 224 and rows 69 to 132, so the window's own pixels are untouched.
void draw_picture_and_frames(const Image& image, const ViewState& state, std::uint8_t inner,
                             std::uint8_t outer) {
    clear_screen(state.surround);
    draw_image_scaled(image, view_point_x, view_point_y, state.zoom, state.zoom);
    draw_box(inner_frame.left, inner_frame.top, inner_frame.right, inner_frame.bottom, inner);
    draw_box(outer_frame.left, outer_frame.top, outer_frame.right, outer_frame.bottom, outer);
}

void draw_view_frame(const Image& image, const ViewState& state) {
    // A surround other than the darkest index is treated as bright. The outer frame takes the
    // background ink and the inner one its opposite, so an outline stays visible where the picture
    // runs beneath them.
    const bool dark = state.surround == state.darkest;
    const std::uint8_t back = dark ? state.darkest : state.brightest;
    const std::uint8_t fore = dark ? state.brightest : state.darkest;
    draw_picture_and_frames(image, state, fore, back);
    // The shadow goes down first, one pixel right and below; in the other order it would overwrite
    // the caption.
    draw_text(109, 137, version_caption, back, font_8x16);
    draw_text(108, 136, version_caption, fore, font_8x16);
    draw_text(72, 155, "Press Enter to Capture", fore, font_8x8);
    if (state.help_shown) draw_help(fore, back);
}

std::vector<std::string> grey_view_caption(const ViewState& state) {
    // 39 of the 8x8 font's 40 columns, so the shadow fits too.
    constexpr std::size_t grey_caption_columns = 39;
    const std::vector<std::string> options = setting_options(state.greys, state.look, state.picture_tone);
    if (options.empty()) return {"grey view"};
    // Whole options to a line, as many lines as it takes.
    std::vector<std::string> lines;
    for (const std::string& option : options) {
        // The 1 is the joining space: a line of 30 takes an option of 8 (39 in all), while one of
        // 9 starts a new line. An option longer than 39 still gets a line to itself, uncut.
        if (!lines.empty() && lines.back().size() + 1 + option.size() <= grey_caption_columns)
            lines.back() += " " + option;
        else
            lines.push_back(option);
    }
    return lines;
}

namespace {

// The file's upright size the view frames in.
std::uint32_t file_side(std::uint32_t file, std::uint32_t copy, std::uint32_t photo) {
    // A size of 0 counts as not given, and the next one is tried.
    return file != 0 ? file : copy != 0 ? copy : photo;
}

PictureView photo_view(const Image& photo, std::uint32_t file_width, std::uint32_t file_height) {
    PictureView view{photo.photo_width, photo.photo_height, nullptr, nullptr, photo.photo};
    view.file_width = file_width;
    view.file_height = file_height;
    // A DCT decode's pixels are M/8 of the file's; an area reduction's the
    // two sizes' ratio.
    view.scale_x = photo.photo_eighths != 0 ? photo.photo_eighths / 8.0
                                            : static_cast<double>(photo.photo_width) / file_width;
    // With photo_eighths at 4 the scale is 0.5; with it at 0, 1,000 rows from a file of 4,000 give
    // 0.25.
    view.scale_y = photo.photo_eighths != 0 ? photo.photo_eighths / 8.0
                                            : static_cast<double>(photo.photo_height) / file_height;
    return view;
}

} // namespace

PictureView capture_picture(const Image& image, const Palette& palette) {
    if (image.photo != nullptr)
        return photo_view(image, file_side(image.file_width, image.width, image.photo_width),
                          file_side(image.file_height, image.height, image.photo_height));
    // Only the lines wholly in the block, as the drawing reads them.
    const std::uint32_t lines =
        image.width == 0 ? 0 : std::min<std::uint32_t>(image.height, image.size / image.width);
    // A 320 by 200 picture with a block of 63,900 bytes is passed on as 199 lines. The view holds
    // the palette's address, so the palette must outlive it.
    return {image.width, lines, image.pixels, &palette, nullptr};
}

bool captures_photo(const Image& image, const ViewState& state) {
    return image.photo != nullptr || (state.photos != nullptr && state.photos->holds_jpeg());
}

// The framing must be in the file's pixels, as capture_framing returns it, because its zoom
// decides the size of the JPEG decode.
PictureView capture_picture(const Image& image, const Palette& palette, const ViewState& state,
                            const Framing& framing) {
    if (state.photos == nullptr || !state.photos->holds_jpeg()) return capture_picture(image, palette);
    const std::uint32_t w = file_side(image.file_width, image.width, image.photo_width);
    const std::uint32_t h = file_side(image.file_height, image.height, image.photo_height);
    const Image* photo = state.photos->photo_at(framing_jpeg_eighths(w, h, framing.zoom));
    // Out of memory for the decode: the nearest the load kept.
    if (photo == nullptr) return capture_picture(image, palette);
    return photo_view(*photo, w, h);
}

bool frames_in_file_pixels(const Image& image) {
    return image.file_width != 0 && image.width != 0 &&
           (image.file_width != image.width || image.file_height != image.height);
}

Framing file_framing(const Image& image, const ViewState& state) {
    const Framing drawn{image.anchor_x, image.anchor_y, state.zoom};
    if (!frames_in_file_pixels(image)) return drawn;
    // Searched from the newest entry, so the latest of several matches wins. Anchor, drag rests
    // and zoom must all agree; after any change to them the framing is rescaled from the drawn one
    // by the ratio of widths.
    for (auto given = state.given.rbegin(); given != state.given.rend(); ++given) {
        const FramingPoint& at = given->point;
        if (at.anchor_x == image.anchor_x && at.anchor_y == image.anchor_y &&
            at.rest_x == state.drag_rest_x && at.rest_y == state.drag_rest_y && at.zoom == state.zoom)
            return given->framing;
    }
    return rescale_framing(drawn, image.width, image.file_width);
}

Framing capture_framing(const Image& image, const ViewState& state) {
    // A photo is framed in the file's pixels, whatever it was decoded at.
    if (captures_photo(image, state)) return file_framing(image, state);
    return {image.anchor_x, image.anchor_y, state.zoom};
}

SurroundColour capture_surround(const Palette& palette, const ViewState& state, const Image& image) {
    if (captures_photo(image, state)) {
        // A photo gets pure black or white here without the palette being read.
        const std::uint8_t v = state.surround == state.darkest ? 0 : 255;
        return {state.surround, {v, v, v}};
    }
    const std::uint8_t* p = &palette[state.surround * 3];
    return {state.surround, {dac_to_8bit(p[0]), dac_to_8bit(p[1]), dac_to_8bit(p[2])}};
}

std::array<std::uint8_t, capture_pixels> view_levels(const Image& image, const Palette& palette,
                                                     const ViewState& state, WindowMemo* memo) {
    const Framing framing = capture_framing(image, state);
    const SurroundColour surround = capture_surround(palette, state, image);
    const GreySettings& settings = state.grey_tables.settings;
    const PictureView picture = capture_picture(image, palette, state, framing);
    const std::uint8_t* pixels = picture.indexed() ? picture.indices : picture.rgb;
    // A hit depends on the address of the pixels, not their contents, and on framing, surround and
    // settings. New bytes at the same address, or a change to palette entries other than the
    // surround's, still count as a hit while valid is set.
    if (memo && memo->valid && memo->picture == pixels && memo->framing == framing &&
        memo->surround.index == surround.index && memo->surround.rgb == surround.rgb &&
        memo->settings == settings)
        return memo->levels;
    const auto levels = capture_levels(capture_window(picture, framing, surround), settings);
    if (memo) *memo = {true, pixels, framing, surround, settings, levels};
    return levels;
}

// Needs an open screen buffer, as draw_target is not checked. The levels are stored unchanged as
// palette indices, the first at offset 69 * 320 + 97 = 22,177.
void put_window_levels(const std::array<std::uint8_t, capture_pixels>& levels) {
    for (int r = 0; r < capture_rows; ++r)
        std::memcpy(draw_target + (capture_rect.top + r) * screen_width + capture_rect.left,
                    levels.data() + r * capture_columns, capture_columns);
}

void draw_grey_view_frame(const Image& image, const Palette& palette, const ViewState& state,
                          WindowMemo& memo, PreviewInks inks) {
    // The levels Enter writes, from the same capture.
    put_window_levels(view_levels(image, palette, state, &memo));
    draw_preview_surround(inks);
    draw_shadowed(inks, 108, 136, version_caption, font_8x16);
    draw_shadowed(inks, 72, 155, "Press Enter to Capture", font_8x8);
    // Below the window while the settings fit four lines there, else above it.
    const std::vector<std::string> lines = grey_view_caption(state);
    // Four lines from row 166 end at row 197; a fifth would pass the last row, 199, so longer
    // captions start at row 2.
    auto y = static_cast<std::int16_t>(lines.size() == 1 ? 170 : lines.size() <= 4 ? 166 : 2);
    for (const std::string& line : lines) {
        // A line of 39 characters starts at x = 4. One over 40 would give a negative x, so it is
        // held to 0 and loses its end, not its start.
        const auto x =
            static_cast<std::int16_t>(std::max(0, (screen_width - 8 * static_cast<int>(line.size())) / 2));
        draw_shadowed(inks, x, y, line.c_str(), font_8x8);
        y = static_cast<std::int16_t>(y + 8);
    }
    // Drawn last, as its band covers rows 0 to 65, including a caption placed at the top.
    if (state.help_shown) draw_help(inks.light, inks.surround);
}

// Dividing the sum by 24 averages the three levels and drops three bits: 6-bit white, 189, gives
// 7, so results run from 0 to 7.
std::uint8_t grey_level(const Palette& palette, std::uint8_t index) {
    return static_cast<std::uint8_t>((palette[index * 3] + palette[index * 3 + 1] + palette[index * 3 + 2]) /
                                     24);
}

bool surround_in_window(const Image& image, const ViewState& state) {
    // A photo's surround is where its capture, placed in the file's pixels,
    // covers none of the file; its colours play no part.
    if (captures_photo(image, state)) {
        // An empty palette will do, since the photo branch of the surround never reads one.
        const Palette none{};
        const Framing framing = capture_framing(image, state);
        const CapturedWindow window =
            capture_window(capture_picture(image, none, state, framing), framing, SurroundColour{});
        return std::find(window.surround.begin(), window.surround.end(), 1) != window.surround.end();
    }
    // The picture drawn over two different backgrounds into scratch
    // screens: a window pixel it does not cover differs between the two,
    // whatever colours the picture has. The screen buffer is left alone.
    std::vector<std::uint8_t> first(screen_bytes, 0), second(screen_bytes, 1);
    // Both scratch screens are allocated before the switch, so a failed allocation cannot leave
    // draw_target pointing at one. Nothing may return between here and the restore.
    std::uint8_t* const kept = draw_target;
    draw_target = first.data();
    draw_image_scaled(image, view_point_x, view_point_y, state.zoom, state.zoom);
    draw_target = second.data();
    draw_image_scaled(image, view_point_x, view_point_y, state.zoom, state.zoom);
    draw_target = kept;
    // Both corners are inclusive. An uncovered pixel keeps 0 in one screen and 1 in the other; a
    // covered one holds the same index in both, even if that index is 0 or 1.
    for (int y = capture_rect.top; y <= capture_rect.bottom; ++y)
        for (int x = capture_rect.left; x <= capture_rect.right; ++x)
            if (first[y * screen_width + x] != second[y * screen_width + x]) return true;
    return false;
}

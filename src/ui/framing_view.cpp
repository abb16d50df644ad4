#include "ui/framing_view.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <vector>

#include "capture/framing_numbers.h"
#include "capture/framing_read.h"
#include "capture/framing_scale.h"
#include "capture/subject.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "screen/boxes.h"
#include "screen/font.h"
#include "screen/screen.h"
#include "ui/frame_drawing.h"
#include "ui/keys.h"
#include "ui/preview_screen.h"

namespace {

std::int16_t clamp16(std::int64_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

// A framing in the file's pixels for a reduced copy: the copy is drawn as
// near it as its coarser pixels allow, and the numbers and the capture take
// the framing itself while the view stays there.
void go_to_file_framing(Image& image, ViewState& state, const Framing& in_file) {
    const Framing drawn = rescale_framing(in_file, image.file_width, image.width);
    state.zoom = drawn.zoom;
    image.anchor_x = clamp16(drawn.anchor_x);
    image.anchor_y = clamp16(drawn.anchor_y);
    state.drag_rest_x = state.drag_rest_y = 0;
    constexpr std::size_t kept = 64;
    if (state.given.size() >= kept) state.given.erase(state.given.begin());
    state.given.push_back({in_file, framing_point(image, state)});
}

void centre(Image& image, ViewState& state) {
    if (frames_in_file_pixels(image)) {
        go_to_file_framing(image, state,
                           {static_cast<std::int32_t>(image.file_width / 2),
                            static_cast<std::int32_t>(image.file_height / 2),
                            file_framing(image, state).zoom});
        return;
    }
    image.anchor_x = static_cast<std::int16_t>(image.width / 2);
    image.anchor_y = static_cast<std::int16_t>(image.height / 2);
}

void zoom_to_fit(Image& image, ViewState& state) {
    if (frames_in_file_pixels(image))
        return go_to_file_framing(image, state, file_fit(image.file_width, image.file_height));
    state.zoom = fit_zoom(image);
    centre(image, state);
    state.drag_rest_x = state.drag_rest_y = 0;
}

void zoom_to_fill(Image& image, ViewState& state) {
    if (frames_in_file_pixels(image))
        return go_to_file_framing(image, state, file_fill(image.file_width, image.file_height));
    state.zoom = fill_zoom(image.width, image.height);
    centre(image, state);
    state.drag_rest_x = state.drag_rest_y = 0;
}

void zoom_to_one(Image& image, ViewState& state) {
    if (frames_in_file_pixels(image))
        return go_to_file_framing(image, state, file_home(image.file_width, image.file_height, false));
    state.zoom = zoom_one;
    centre(image, state);
}

// The anchor that frames the subject at `zoom`, both in the numbers the
// framing counts in (the file's pixels for a reduced copy). The score is
// worked out once, from the picture the capture reads.
SubjectFraming subject_at(const Image& image, ViewState& state, Fixed16 zoom) {
    static const Palette no_colours{};
    // What a capture at that zoom reads: for a JPEG, its decode at the
    // zoom's scale, so the anchor is the one a run framed there finds.
    Framing at = file_framing(image, state);
    at.zoom = zoom;
    const PictureView picture =
        capture_picture(image, state.palette ? *state.palette : no_colours, state, at);
    // A decode freed and another made may share an address, but never at
    // another size, and the same size is the same scale's same pixels.
    const SubjectSource source{picture.rgb != nullptr ? static_cast<const void*>(picture.rgb)
                                                      : picture.indices,
                               picture.width, picture.height};
    if (!state.subject || state.subject_source != source) {
        const bool in_file = frames_in_file_pixels(image);
        state.subject = map_subject(picture, in_file ? image.file_width : image.width,
                                    in_file ? image.file_height : image.height);
        state.subject_source = source;
    }
    return frame_subject(*state.subject, zoom);
}

// The subject framed at the zoom now. A reduced copy is drawn as near the
// anchor as its pixels allow, and the capture takes the anchor itself, as
// for one given by number, so the window, --at auto and a batch agree.
void frame_the_subject(Image& image, ViewState& state) {
    const Framing now = file_framing(image, state);
    const SubjectFraming subject = subject_at(image, state, now.zoom);
    state.drag_rest_x = state.drag_rest_y = 0;
    if (!frames_in_file_pixels(image)) {
        image.anchor_x = clamp16(subject.anchor_x);
        image.anchor_y = clamp16(subject.anchor_y);
        return;
    }
    go_to_file_framing(image, state, {subject.anchor_x, subject.anchor_y, now.zoom});
}

// The anchor as a Fixed16 picture position, with what drags left over: the
// picture point the view point shows.
std::int64_t exact_anchor(std::int16_t anchor, std::int32_t rest) {
    return std::int64_t{anchor} * 65536 - rest;
}

// An exact anchor back into the whole anchor nearest it (wrapping as the
// keys make it) and the rest.
void set_exact_anchor(std::int16_t& anchor, std::int32_t& rest, std::int64_t exact) {
    const std::int64_t whole = (exact + 32768) >> 16;
    anchor = static_cast<std::int16_t>(whole);
    rest = static_cast<std::int32_t>(whole * 65536 - exact);
}

// Wheel notches: the zoom from the count since the wheel began, and the
// anchor moved so the picture point under the pointer's pixel centre stays
// under it. From the view point, the pointer's centre is `offset` half
// pixels away; at zoom z that is offset * 2^31 / z Fixed16 picture pixels.
void turn_wheel(Image& image, ViewState& state, const PointerInput& pointer) {
    ViewState::Wheel& wheel = state.wheel;
    if (!wheel.on || wheel.set != framing_point(image, state) || wheel.x != pointer.wheel_x ||
        wheel.y != pointer.wheel_y) {
        wheel.on = true;
        wheel.x = pointer.wheel_x;
        wheel.y = pointer.wheel_y;
        wheel.base_zoom = state.zoom;
        wheel.base_x = exact_anchor(image.anchor_x, state.drag_rest_x);
        wheel.base_y = exact_anchor(image.anchor_y, state.drag_rest_y);
        wheel.notches = 0;
    }
    const int way = pointer.wheel > 0 ? 1 : -1;
    for (int n = 0; n != pointer.wheel; n += way) {
        // Within the bounds, or back toward where it began outside them.
        const Fixed16 next = wheel_zoom(wheel.base_zoom, wheel.notches + way);
        if (next > std::max(state.zoom_top, wheel.base_zoom) || next < std::min(zoom_min, wheel.base_zoom) ||
            next == state.zoom)
            break;
        wheel.notches += way;
        state.zoom = next;
    }
    if (wheel.notches != 0 && wheel.base_zoom > 0 && state.zoom > 0) {
        auto shift = [&](int at, int point) {
            const std::int64_t offset = std::int64_t{2 * (at - point) + 1} << 31;
            return offset / wheel.base_zoom - offset / state.zoom;
        };
        set_exact_anchor(image.anchor_x, state.drag_rest_x, wheel.base_x + shift(wheel.x, view_point_x));
        set_exact_anchor(image.anchor_y, state.drag_rest_y, wheel.base_y + shift(wheel.y, view_point_y));
    } else {
        // Back to the count it began at: exactly where it began.
        state.zoom = wheel.base_zoom;
        set_exact_anchor(image.anchor_x, state.drag_rest_x, wheel.base_x);
        set_exact_anchor(image.anchor_y, state.drag_rest_y, wheel.base_y);
    }
    wheel.set = framing_point(image, state);
}

// Text with every byte that is not part of a UTF-8 character, and every
// control character, shown as '?': a window title is UTF-8 text.
std::string shown_text(const std::string& name) {
    std::string shown;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : (lead >> 5) == 6  ? 2
                                   : (lead >> 4) == 14 ? 3
                                   : (lead >> 3) == 30 ? 4
                                                       : 0;
        bool whole = length > 0 && i + length <= name.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
        if (!whole || (length == 1 && (lead < 0x20 || lead == 0x7F))) {
            shown += '?';
            ++i;
        } else {
            shown.append(name, i, length);
            i += length;
        }
    }
    return shown;
}

// The part of a path after its last separator ('/' or '\', as the naming
// rules see them), shown as shown_text does.
std::string shown_name(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return shown_text(cut == std::string::npos ? path : path.substr(cut + 1));
}

// The title, kept to at most four changes a second: a held zoom key would
// otherwise ask the window manager for 70.
class TitleKeeper {
  public:
    void offer(const std::string& title, bool at_once) {
        if (title == shown_) return;
        const auto now = std::chrono::steady_clock::now();
        if (!at_once && set_ && now - last_ < std::chrono::milliseconds(250)) return;
        platform().set_title(title);
        shown_ = title;
        last_ = now;
        set_ = true;
    }

  private:
    std::string shown_;
    std::chrono::steady_clock::time_point last_{};
    bool set_ = false;
};

} // namespace

PassResult apply_held_keys(Image& image, ViewState& state) {
    using A = KeyAction;
    // Keys that went down since the last pass read the table.
    bool any_pressed = false;
    for (std::size_t code = 0; code < key_table.size(); ++code)
        any_pressed = any_pressed || (key_table[code] && !state.keys_before[code]);
    auto pressed = [&](KeyAction action) { return ::pressed(key_table, state.keys_before, action); };
    auto down = [&](KeyAction action) { return held(key_table, action); };
    const bool esc_pressed = pressed(A::quit);
    const bool f1_pressed = pressed(A::help);
    const bool g_pressed = pressed(A::grey_view), d_pressed = pressed(A::dither);
    const bool t_pressed = pressed(A::tone), a_pressed = pressed(A::auto_levels),
               l_pressed = pressed(A::look);
    // Once a press: held, it would pin the picture against the arrows.
    const bool s_pressed = pressed(A::subject);
    const int lcd_gamma_step = pressed(A::more_lcd_gamma) - pressed(A::less_lcd_gamma);
    const int brightness_step = pressed(A::brighter) - pressed(A::darker);
    const int contrast_step = pressed(A::more_contrast) - pressed(A::less_contrast);
    const int gamma_step = pressed(A::more_gamma) - pressed(A::less_gamma);
    // Ctrl+Z or Backspace back a step, Ctrl+Shift+Z forward again.
    const bool shift = down(A::far);
    const bool ctrl_z = pressed(A::undo) && down(A::ctrl);
    state.history_request = ctrl_z && shift ? 1 : (ctrl_z || pressed(A::step_back)) ? -1 : 0;
    if (state.help_shown) {
        if (any_pressed) state.help_shown = false;
        // Esc is how people close such a list; it must not also end the run.
        if (esc_pressed) state.esc_held_back = true;
    } else if (f1_pressed) {
        state.help_shown = true;
    }
    state.keys_before = key_table;
    if (state.esc_held_back && !down(A::quit)) state.esc_held_back = false;

    // The grey keys act once per press: held, they would run through every
    // step in half a second.
    if (g_pressed) state.grey_view = !state.grey_view;
    if (d_pressed) cycle_dither(state.greys);
    bool tone_changed = false;
    if (brightness_step) tone_changed |= step_brightness(state.greys, brightness_step);
    if (contrast_step) tone_changed |= step_contrast(state.greys, contrast_step);
    if (gamma_step) tone_changed |= step_gamma(state.greys, gamma_step);
    if (lcd_gamma_step) tone_changed |= step_lcd_gamma(state.greys, lcd_gamma_step);
    // T leaves the dithering as it is: D is its key.
    if (t_pressed) state.greys.tone = state.greys.tone == Tone::lcd ? Tone::classic : Tone::lcd;
    if (a_pressed) state.greys.auto_levels = !state.greys.auto_levels;
    if (l_pressed) state.look = state.look == Look::lcd ? Look::classic : Look::lcd;
    if (tone_changed || d_pressed || t_pressed || a_pressed)
        state.grey_tables = make_grey_tables(state.greys);

    // Alt finely, as the original; Shift for long ways across large pictures.
    const std::int16_t step = down(A::finely) ? 1 : shift ? 25 : 5;
    // The anchor wraps as the original's 16-bit registers did; the drawing
    // copes with any anchor.
    auto move = [](std::int16_t& v, int by) { v = static_cast<std::int16_t>(v + by); };
    if (down(A::pan_left)) move(image.anchor_x, step);
    if (down(A::pan_right)) move(image.anchor_x, -step);
    if (down(A::pan_up)) move(image.anchor_y, step);
    if (down(A::pan_down)) move(image.anchor_y, -step);
    if (down(A::zoom_one)) {
        if (state.home_fills)
            zoom_to_fill(image, state);
        else
            zoom_to_one(image, state);
    }
    if (down(A::centre)) centre(image, state);
    if (down(A::fit)) {
        if (shift)
            zoom_to_fill(image, state);
        else
            zoom_to_fit(image, state);
    }
    if (down(A::zoom_in) && state.zoom < state.zoom_top) state.zoom = zoom_step_in(state.zoom);
    if (down(A::zoom_out) && state.zoom > zoom_min) state.zoom = zoom_step_out(state.zoom);
    if (s_pressed) frame_the_subject(image, state);
    if (down(A::quit) && !state.esc_held_back) return PassResult::escape;
    if (down(A::surround)) {
        if (!state.b_latch)
            state.surround = state.surround == state.brightest ? state.darkest : state.brightest;
        state.b_latch = true;
    } else {
        state.b_latch = false;
    }
    return down(A::capture) ? PassResult::capture : PassResult::next;
}

void apply_pointer(Image& image, ViewState& state, const PointerInput& pointer) {
    if (!pointer.any()) return;
    state.help_shown = false;
    if (state.zoom > 0) {
        // The drag over the zoom in Fixed16 picture pixels, with what earlier
        // drags left over; whole pixels move the anchor, toward 0, so equal
        // drags either way move it equally far.
        auto follow = [&](std::int16_t& anchor, std::int32_t& rest, int drag) {
            if (drag == 0) return;
            const std::int64_t moved = rest + (static_cast<std::int64_t>(drag) << 32) / state.zoom;
            const std::int64_t whole = moved / 65536;
            rest = static_cast<std::int32_t>(moved - whole * 65536);
            anchor = static_cast<std::int16_t>(anchor - whole);
        };
        follow(image.anchor_x, state.drag_rest_x, pointer.drag_x);
        follow(image.anchor_y, state.drag_rest_y, pointer.drag_y);
    }
    if (pointer.wheel != 0) turn_wheel(image, state, pointer);
}

FramingPoint framing_point(const Image& image, const ViewState& state) {
    return {image.anchor_x, image.anchor_y, state.drag_rest_x, state.drag_rest_y, state.zoom, state.surround};
}

void go_to_framing(Image& image, ViewState& state, const FramingPoint& point) {
    image.anchor_x = point.anchor_x;
    image.anchor_y = point.anchor_y;
    state.drag_rest_x = point.rest_x;
    state.drag_rest_y = point.rest_y;
    state.zoom = point.zoom;
    state.surround = point.surround;
}

void keep_history(Image& image, ViewState& state, const FramingPoint& before, const PointerInput& pointer) {
    Gesture held;
    held.keys = key_table;
    held.button = pointer.held;
    // A wheel pass is a step of its own, and so is a drag with no button
    // held through it (a test's or a script's).
    const bool dragged = pointer.drag_x != 0 || pointer.drag_y != 0;
    note_pass(state.history, before, framing_point(image, state), held,
              pointer.wheel != 0 || (dragged && !pointer.held));
    std::optional<FramingPoint> to;
    if (state.history_request < 0) to = step_back(state.history, framing_point(image, state));
    if (state.history_request > 0) to = step_forward(state.history, framing_point(image, state));
    if (to) go_to_framing(image, state, *to);
    state.history_request = 0;
}

Fixed16 fit_zoom(const Image& image) { return fit_zoom(image.width, image.height); }

Fixed16 start_zoom(std::uint32_t file_width, std::uint32_t file_height, const FramingStart& start,
                   bool fills) {
    switch (start.zoom) {
    case FramingStart::Zoom::fit: return file_fit(file_width, file_height).zoom;
    case FramingStart::Zoom::fill: return file_fill(file_width, file_height).zoom;
    case FramingStart::Zoom::given: return start.given_zoom;
    case FramingStart::Zoom::usual: break;
    }
    return file_home(file_width, file_height, fills).zoom;
}

void apply_framing_start(Image& image, ViewState& state, const FramingStart& asked) {
    FramingStart start = asked;
    if (start.zoom == FramingStart::Zoom::fit) zoom_to_fit(image, state);
    if (start.zoom == FramingStart::Zoom::fill) zoom_to_fill(image, state);
    if (start.bright_surround) state.surround = state.brightest;
    const bool given_zoom = start.zoom == FramingStart::Zoom::given;
    if (start.at_subject) {
        // Found for the zoom the view starts at, then given as numbers.
        const SubjectFraming subject =
            subject_at(image, state, given_zoom ? start.given_zoom : file_framing(image, state).zoom);
        start.at = true;
        start.at_x = subject.anchor_x;
        start.at_y = subject.anchor_y;
    }
    if (!frames_in_file_pixels(image)) {
        if (given_zoom) state.zoom = start.given_zoom;
        if (start.at) {
            image.anchor_x = clamp16(start.at_x);
            image.anchor_y = clamp16(start.at_y);
        }
        return;
    }
    if (!given_zoom && !start.at) return;
    // The numbers are the file's pixels: the copy is drawn as near them as
    // its coarser pixels allow, and the capture takes the numbers themselves.
    Framing in_file = file_framing(image, state);
    if (given_zoom) in_file.zoom = start.given_zoom;
    // A zoom given alone keeps the picture's centre, the file's own.
    in_file.anchor_x = start.at ? start.at_x : static_cast<std::int32_t>(image.file_width / 2);
    in_file.anchor_y = start.at ? start.at_y : static_cast<std::int32_t>(image.file_height / 2);
    go_to_file_framing(image, state, in_file);
}

TakenFraming current_framing(const Image& image, const ViewState& state) {
    TakenFraming framing;
    const Framing numbers = file_framing(image, state);
    framing.anchor_x = numbers.anchor_x;
    framing.anchor_y = numbers.anchor_y;
    framing.zoom = numbers.zoom;
    framing.bright_surround_shown = state.surround != state.darkest && surround_in_window(image, state);
    framing.greys = state.greys;
    framing.look = state.look;
    return framing;
}

std::string view_title(const Image& image, const ViewState& state, const FlowOptions& options) {
    std::string title = "TINTCROP";
    if (!options.picture_path.empty()) title += " - " + shown_name(options.picture_path);
    title += " - " + std::to_string(image.width) + "x" + std::to_string(image.height);
    if (options.original_width > 0 && options.original_height > 0)
        title += " (from " + std::to_string(options.original_width) + "x" +
                 std::to_string(options.original_height) + ")";
    const Framing numbers = file_framing(image, state);
    title +=
        " - zoom " + format_zoom(numbers.zoom) + " - at " + format_anchor(numbers.anchor_x, numbers.anchor_y);
    return title + " - F1: keys";
}

std::string show_title(const std::string& path, const std::string& variable_name) {
    return "TINTCROP - " + shown_name(path) + " - variable " + shown_text(variable_name);
}

ViewOutcome run_framing_view(Image& image, const Palette& palette, ViewState& state,
                             const FlowOptions& options) {
    set_palette(palette);
    state.given = {};
    state.zoom = zoom_one;
    image.anchor_x = static_cast<std::int16_t>(image.width / 2);
    image.anchor_y = static_cast<std::int16_t>(image.height / 2);
    state.palette = &palette;
    state.subject.reset();
    state.subject_source = {};
    state.home_fills = options.starts_at_fill;
    state.zoom_top = frames_in_file_pixels(image) ? copy_zoom_max(image.file_width, image.width) : zoom_max;
    if (state.home_fills) zoom_to_fill(image, state);
    state.surround = state.darkest;
    state.b_latch = false;
    state.help_shown = state.esc_held_back = false;
    state.keys_before.fill(0);
    state.drag_rest_x = state.drag_rest_y = 0;
    state.grey_view = false;
    state.greys = options.greys;
    state.grey_tables = make_grey_tables(state.greys);
    state.look = options.look;
    state.picture_tone = options.picture_tone;
    state.wheel = {};
    state.history = {};
    state.history_request = 0;
    apply_framing_start(image, state, options.start);
    load_rom_fonts();
    install_key_table();
    TitleKeeper title;
    title.offer(view_title(image, state, options), true);
    // The grey view shows the preview's greys in entries 0..7, as the
    // capture does; switching views switches palettes.
    // The look and the LCD gamma pick the grey palette; it is made again
    // when either changes.
    Palette grey_palette = palette;
    Look grey_look = state.look;
    double grey_lcd_gamma = state.greys.lcd_gamma;
    PreviewInks grey_inks = set_preview_greys(grey_palette, grey_look, grey_lcd_gamma);
    bool grey_shown = false;
    WindowMemo memo;

    while (true) {
        const bool remade = state.look != grey_look || state.greys.lcd_gamma != grey_lcd_gamma;
        if (remade) {
            grey_palette = palette;
            grey_look = state.look;
            grey_lcd_gamma = state.greys.lcd_gamma;
            grey_inks = set_preview_greys(grey_palette, grey_look, grey_lcd_gamma);
        }
        if (state.grey_view != grey_shown || (remade && state.grey_view)) {
            set_palette(state.grey_view ? grey_palette : palette);
            grey_shown = state.grey_view;
        }
        if (state.grey_view)
            draw_grey_view_frame(image, palette, state, memo, grey_inks);
        else
            draw_view_frame(image, state);
        present_screen();
        // The loop owns the pump: input is read once a frame, after presenting.
        platform().pump_input();
        // The drag was made over the frame just shown, at its zoom: before the keys.
        const FramingPoint before = framing_point(image, state);
        const PointerInput pointer = platform().take_pointer();
        apply_pointer(image, state, pointer);
        // A quit signal or a closed window leaves as Esc does.
        PassResult result = quit_requested() ? PassResult::escape : apply_held_keys(image, state);
        keep_history(image, state, before, pointer);
        end_key_pass();
        title.offer(view_title(image, state, options), result != PassResult::next);
        if (result != PassResult::next) {
            remove_key_table();
            return result == PassResult::escape ? ViewOutcome::escaped : ViewOutcome::captured;
        }
    }
}

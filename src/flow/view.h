#pragma once
// The framing view and the grey capture that follows it, run inside the
// display session (session.h), which opens the display before them and
// closes it after them on every path. Neither prints or decides an exit
// code: each returns its outcome, and the program's entry turns outcomes
// into messages and codes once the terminal is back.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "calcfile/ti85.h"
#include "flow/framing_history.h"
#include "flow/naming.h"
#include "image/greys.h"
#include "image/image.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "platform/replace_file.h"
#include "screen/font.h"
#include "screen/scaled.h"
#include "screen/screen.h"

// Where the picture's anchor is drawn: inside the 128x64 window, 64 columns
// right of its left edge and 32 rows below its top.
inline constexpr std::int16_t view_point_x = 161;
inline constexpr std::int16_t view_point_y = 101;
inline constexpr Fixed16 zoom_one = 0x10000;

// The zoom keys' bounds: Page Up steps only while the zoom is below
// zoom_max, Page Down only while it is above zoom_min, so the zoom can end
// one step past either.
inline constexpr Fixed16 zoom_min = 0x1000;
inline constexpr Fixed16 zoom_max = 0x40000;
// One step, 2104/2048 in or 1976/2048 out; the five low bits are dropped
// first so the product stays within 32 bits up to the bounds.
constexpr Fixed16 zoom_step_in(Fixed16 zoom) { return ((zoom >> 5) * 2104) >> 6; }
constexpr Fixed16 zoom_step_out(Fixed16 zoom) { return ((zoom >> 5) * 1976) >> 6; }
// The zooms a view may be started at by number: every zoom the keys can
// reach, so any framing found by hand can be given again.
inline constexpr Fixed16 zoom_given_min = zoom_step_out(zoom_min);
inline constexpr Fixed16 zoom_given_max = zoom_step_in(zoom_max);

// How the screens that show levels paint them: as the DOS greys, or in the
// colours of the calculator's LCD (lcd_model.h).
enum class Look : std::uint8_t { classic, lcd };
const char* look_name(Look look);

static_assert(capture_window.width() == grey_window_width && capture_window.height() == grey_window_height);
static_assert(greys_width == grey_window_width && greys_height == grey_window_height);
static_assert(view_point_x == capture_window.left + 64 && view_point_y == capture_window.top + 32);

// The capture window of a 320-byte-stride screen buffer, as the .85S encoder reads it.
inline GreyWindow screen_grey_window(const std::uint8_t* screen) {
    return {screen + capture_window.top * screen_width + capture_window.left, screen_width};
}

struct ViewState {
    std::uint8_t darkest = 0;
    std::uint8_t brightest = 0;
    std::uint8_t surround = 0;
    bool b_latch = false;
    Fixed16 zoom = zoom_one;
    bool help_shown = false;
    bool esc_held_back = false; // the Esc that closed the help, until it is let go
    KeyTable keys_before{};     // the table as the previous pass read it
    // What drags moved the picture and the anchor has not (yet): Fixed16
    // picture pixels, less than one either way.
    std::int32_t drag_rest_x = 0;
    std::int32_t drag_rest_y = 0;
    // How the window becomes greys (G shows it live; D and the tone keys
    // change it), and the tables worked out from it.
    bool grey_view = false;
    GreySettings greys;
    GreyTables grey_tables = make_grey_tables({});
    Look look = Look::classic; // L switches it
    // The wheel counts notches from where its zooming began (the zoom, the
    // anchor in Fixed16 picture pixels, the pointer), and works the framing
    // out from the count, so notches undo each other exactly. It begins
    // again when anything else changed the framing or the pointer moved.
    struct Wheel {
        bool on = false;
        int x = 0, y = 0; // the screen pixel it zooms about
        Fixed16 base_zoom = zoom_one;
        std::int64_t base_x = 0, base_y = 0;
        int notches = 0;
        FramingPoint set; // the framing the last notch left
    } wheel;
    // Undo and redo: the steps, and what the keys asked for this pass
    // (-1 back, 1 forward, 0 nothing).
    FramingHistory history;
    int history_request = 0;
};

// Where the view starts when the command line says so (--zoom, --at,
// --surround): after the usual set-up (zoom 1.0, the picture's centre, the
// dark surround), the zoom first (fit and fill also centre), then the anchor.
struct FramingStart {
    enum class Zoom { usual, fit, fill, given };
    Zoom zoom = Zoom::usual;
    Fixed16 given_zoom = zoom_one;
    bool at = false;
    std::int16_t at_x = 0;
    std::int16_t at_y = 0;
    bool bright_surround = false;
};

// Extras of this port, all optional.
struct FlowOptions {
    std::string preview_path;   // 128x64 PNG of the capture, in the preview's greys
    std::string screenshot_dir; // view.png and preview.png of the screens shown
    FramingStart start;
    GreySettings greys; // tone and dithering to start with
    Look look = Look::classic;
    // For the window's title: the picture's path, and its size before it was
    // reduced to the loaded one (0 when it was not).
    std::string picture_path;
    int original_width = 0;
    int original_height = 0;
};

// The framing a capture was taken with: what options that repeat it need.
struct Framing {
    std::int16_t anchor_x = 0;
    std::int16_t anchor_y = 0;
    Fixed16 zoom = zoom_one;
    // The surround was the bright one and the window showed some of it.
    bool bright_surround_shown = false;
    GreySettings greys; // the tone and dithering in force at Enter
    Look look = Look::classic;
};

// How a run inside the display ended, with what the user must be told.
enum class RunEnd {
    written,           // the .85S (and any preview) written, completion key pressed
    escaped,           // Esc, a quit signal or the window closed: nothing written
    no_display,        // no window could be opened
    cannot_open,       // the .85S could not be opened: nothing written
    cannot_write,      // the .85S failed after the open: any earlier file unchanged
    preview_failed,    // the .85S was written, the preview PNG was not
    screenshot_failed, // a screenshot could not be written
};
struct RunOutcome {
    RunEnd end = RunEnd::written;
    std::string reason; // the system's or the display's word, for the user
    std::string path;   // the file concerned, when a file failed
    Framing framing;    // when written: how the window was framed

    // {end, reason, path} as the ways out write them; the rest is filled in
    // where it is known.
    RunOutcome() = default;
    RunOutcome(RunEnd end_, std::string reason_ = {}, std::string path_ = {})
        : end(end_), reason(std::move(reason_)), path(std::move(path_)) {}
};

// Darkest and brightest palette entries by (r + g + b) / 3, lowest index on
// ties; when no entry is brighter than 0, the brightest is entry 0 too.
void choose_frame_colours(const Palette& palette, ViewState& state);

// Surround, picture and the two frames in the given colours: what the view's
// frames and the capture's final frame share.
void draw_picture_and_frames(const Image& image, const ViewState& state, std::uint8_t inner,
                             std::uint8_t outer);
// One frame of the view into the screen buffer: surround, picture, frames
// and captions, in the colours the surround calls for, and the list of keys
// above the window while the help shows.
void draw_view_frame(const Image& image, const ViewState& state);
// The grey view's frame: the window converted to the levels Enter would
// write, with the current settings, and everything else as the preview shows
// it (grey 2, a white inner frame, the captions in black and white). Shown
// with the preview's greys in palette entries 0..7.
void draw_grey_view_frame(const Image& image, const Palette& palette, const ViewState& state, GreyMemo& memo);

// The window of the screen buffer turned into grey levels in place, as the
// capture and the grey view do; the surround, where the window shows it,
// stays one level.
void convert_window_to_greys(const GreyTables& tables, const Palette& palette, const SurroundMask& surround,
                             GreyMemo* memo = nullptr);
// Which pixels of the window the picture, drawn as the view draws it, leaves
// to the surround. The screen buffer is left alone.
void find_surround(const Image& image, const ViewState& state, SurroundMask& surround);

// The grey view's caption: every setting in force (tone, dithering, the
// tone settings, the look) as the options that give it, whole, to as many
// lines as they take; "grey view" alone for the defaults.
std::vector<std::string> grey_view_caption(const ViewState& state);

enum class PassResult { next, escape, capture };
// Reads the key table once, as one pass of the view does after presenting
// and pumping. F1 shows the help; while it shows, any key that goes down
// closes it, and does what it always does, but for F1 and Esc: the Esc that
// closes the help does nothing until it is let go.
PassResult apply_held_keys(Image& image, ViewState& state);

// The pointer's part of a pass, before the keys: a drag moves the picture
// with the pointer (the anchor the other way, by the drag over the zoom, in
// picture pixels, the remainder kept for the next drag); each wheel notch
// multiplies the zoom by 2^(1/5) (away from the user) or divides it, about
// the pointer: the picture point under it stays there. A notch that would
// take the zoom out of zoom_min..zoom_max is not taken. Any pointer input
// closes the help.
void apply_pointer(Image& image, ViewState& state, const PointerInput& pointer);

// The framing that undo and redo keep, and going to one.
FramingPoint framing_point(const Image& image, const ViewState& state);
void go_to_framing(Image& image, ViewState& state, const FramingPoint& point);
// The history's part of a pass, after the pointer and the keys: the pass
// noted (`before`: the framing at its start), then the step back or forward
// the keys asked for.
void keep_history(Image& image, ViewState& state, const FramingPoint& before, const PointerInput& pointer);

// The zoom in zoom_min..zoom_max at which the whole picture, its centre on
// the view point, fits the 128x64 window: the largest at which its size
// times the zoom is at most 128 x 64 and every pixel is drawn inside the
// window; or, where the drawing's rounding leaves the window a line short
// there, the first zoom above it (its drawn size still within the window's)
// that draws more of the window, so the picture reaches both edges. zoom_min
// when it fits at none.
Fixed16 fit_zoom(const Image& image);

// The view's set-up after the usual one, as `start` says.
void apply_framing_start(Image& image, ViewState& state, const FramingStart& start);

// Whether the window shows the surround anywhere (the picture does not
// cover it all), as the capture's final frame will draw it.
bool surround_in_window(const Image& image, const ViewState& state);
// The framing now, for options that repeat it.
Framing current_framing(const Image& image, const ViewState& state);

// The window's title for this framing: the program, the picture's file name,
// its size (and the size it was reduced from), the zoom and the anchor.
std::string view_title(const Image& image, const ViewState& state, const FlowOptions& options);

// The --show window's title: the program, the file's name and the variable's.
std::string show_title(const std::string& path, const std::string& variable_name);

enum class ViewOutcome { captured, escaped };
// From set-up (the display already open) to the pass that ends with Esc or
// Enter; the key table is removed on both ways out. The title follows the
// framing, at most four times a second, and shows the last framing on
// the way out.
ViewOutcome run_framing_view(Image& image, const Palette& palette, ViewState& state,
                             const FlowOptions& options = {});

// Grey level 0..7 of a palette entry: (r + g + b) / 24, the classic rule that
// the grey conversion's default settings give exactly.
std::uint8_t grey_level(const Palette& palette, std::uint8_t index);

// Final frame, conversion, preview, the .85S file, the completion screen and
// the wait for a key.
RunOutcome run_grey_capture(Image& image, Palette& palette, const ViewState& state, const Naming& naming,
                            const FlowOptions& options);

// The preview's parts, shared with the grey view and --show. The classic
// look: the greys 0, 8, .. 48, 63 in palette entries 0..7; grey 2 outside the
// inner frame and the frame white; a caption in black with a white copy a
// pixel right and down. The LCD look: the LCD model's colours for the levels
// (with the LCD gamma given), and in entries 8..11 a dark surround, a light
// frame and the caption's black and white, so that captions stay legible
// whatever the levels look like. set_preview_greys says which entries the
// rest draw with, in `preview_inks`.
struct PreviewInks {
    std::uint8_t surround = 2, frame = 7, dark = 0, light = 7;
};
extern PreviewInks preview_inks;
void set_preview_greys(Palette& palette, Look look = Look::classic, double lcd_gamma = 1.0);
void draw_preview_surround();
void draw_shadowed(std::int16_t x, std::int16_t y, const char* text, const Font& font);
// The 128x64 levels as a PNG: in the preview's greys (grey) or the LCD's
// colours (RGB, 8-bit, as the model rounds them).
WriteResult write_preview(const std::string& path, const GreyWindow& window, Look look = Look::classic,
                          double lcd_gamma = 1.0);
// The band below the frame with the centred name and a line of text, shown;
// the screenshot of it when asked for; then, once presses typed so far are
// discarded, the wait for a new one or a click (or a quit).
RunOutcome run_completion_screen(const std::string& name, const char* line, const FlowOptions& options);

// The one blocking wait for a key: pumps the platform until a press is
// queued and takes it (or until a quit is requested). Returns its character
// code, or 0 on quit.
std::uint8_t wait_for_key_press();

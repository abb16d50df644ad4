#pragma once
// The framing view and the grey capture that follows it, run inside the
// display session (session.h), which opens the display before them and
// closes it after them on every path. Neither prints or decides an exit
// code: each returns its outcome, and the program's entry turns outcomes
// into messages and codes once the terminal is back.
#include <cstdint>
#include <string>

#include "calcfile/ti85.h"
#include "flow/naming.h"
#include "image/image.h"
#include "platform/replace_file.h"
#include "screen/scaled.h"
#include "screen/screen.h"

// Where the picture's anchor is drawn: inside the 128x64 window, 64 columns
// right of its left edge and 32 rows below its top.
inline constexpr std::int16_t view_point_x = 161;
inline constexpr std::int16_t view_point_y = 101;
inline constexpr Fixed16 zoom_one = 0x10000;

static_assert(capture_window.width() == grey_window_width && capture_window.height() == grey_window_height);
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
};

// Extras of this port, all optional.
struct FlowOptions {
    std::string preview_path;   // 128x64 PNG of the capture, in the preview's greys
    std::string screenshot_dir; // view.png and preview.png of the screens shown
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
};

// Darkest and brightest palette entries by (r + g + b) / 3, lowest index on
// ties; when no entry is brighter than 0, the brightest is entry 0 too.
void choose_frame_colours(const Palette& palette, ViewState& state);

// Surround, picture and the two frames in the given colours: what the view's
// frames and the capture's final frame share.
void draw_picture_and_frames(const Image& image, const ViewState& state, std::uint8_t inner,
                             std::uint8_t outer);
// One frame of the view into the screen buffer: surround, picture, frames
// and captions, in the colours the surround calls for.
void draw_view_frame(const Image& image, const ViewState& state);

enum class PassResult { next, escape, capture };
// Reads the key table once, as one pass of the view does after presenting
// and pumping.
PassResult apply_held_keys(Image& image, ViewState& state);

enum class ViewOutcome { captured, escaped };
// From set-up (the display already open) to the pass that ends with Esc or
// Enter; the key table is removed on both ways out.
ViewOutcome run_framing_view(Image& image, const Palette& palette, ViewState& state);

// Grey level 0..7 of a palette entry: (r + g + b) / 24.
std::uint8_t grey_level(const Palette& palette, std::uint8_t index);

// Final frame, conversion, preview, the .85S file, the completion screen and
// the wait for a key.
RunOutcome run_grey_capture(Image& image, Palette& palette, const ViewState& state, const Naming& naming,
                            const FlowOptions& options);

// The preview's parts, shared with --show: the greys 0, 8, .. 48, 63 in
// palette entries 0..7; grey 2 outside the inner frame and the frame white;
// the band below the frame with the centred name and a line of text.
void set_preview_greys(Palette& palette);
void draw_preview_surround();
void draw_completion_band(const std::string& name, const char* line);
// The 128x64 levels in the preview's greys as a grey PNG.
WriteResult write_preview(const std::string& path, const GreyWindow& window);
// Discards presses typed so far, then waits for a new one (or a quit).
void wait_for_fresh_key();

// The one blocking wait for a key: pumps the platform until a press is
// queued and takes it (or until a quit is requested). Returns its character
// code, or 0 on quit.
std::uint8_t wait_for_key_press();

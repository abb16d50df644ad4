#pragma once
// The framing view and the grey capture that follows it.
#include <cstdint>
#include <string>

#include "calcfile/ti85.h"
#include "flow/naming.h"
#include "image/image.h"
#include "screen/scaled.h"
#include "screen/screen.h"

// Where the picture's anchor is drawn: inside the 128x64 window (columns
// 97..224, rows 69..132), 64 columns right of its left edge, 32 rows down.
inline constexpr std::int16_t view_point_x = 161;
inline constexpr std::int16_t view_point_y = 101;
inline constexpr Fixed16 zoom_one = 0x10000;

static_assert(capture_window.width() == grey_window_width && capture_window.height() == grey_window_height);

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

// Darkest and brightest palette entries by (r + g + b) / 3, lowest index on
// ties; when no entry is brighter than 0, the brightest is entry 0 too.
void choose_frame_colours(const Palette& palette, ViewState& state);

// One frame of the view into the screen buffer: surround, picture, frames
// and captions.
void draw_view_frame(const Image& image, const ViewState& state);

enum class PassResult { next, escape, capture };
// Reads the key table once, as one pass of the view does after presenting.
PassResult apply_held_keys(Image& image, ViewState& state);

enum class ViewOutcome { captured, escaped, no_display };
// From set-up to the pass that ends with Esc or Enter. On `escaped` and
// `no_display` the display is closed and the buffer released; on `captured`
// the key table is removed and the buffer and display stay for the capture.
ViewOutcome run_framing_view(Image& image, const Palette& palette, ViewState& state,
                             const FlowOptions& options);

// Grey level 0..7 of a palette entry: (r + g + b) / 24.
std::uint8_t grey_level(const Palette& palette, std::uint8_t index);

// Final frame, conversion, preview, file, completion screen and the wait for
// a key. Returns the exit code; the display is closed on every way out.
int run_grey_capture(Image& image, Palette& palette, const ViewState& state, const Naming& naming,
                     const FlowOptions& options);

#pragma once
// The framing view, run inside the display session (session.h), which opens
// the display before it and closes it after it on every path: each pass
// draws a frame, presents it, pumps input once, and applies the pointer, the
// held keys and the undo history to the view's state. It prints nothing and
// decides no exit code: it returns how the view ended.
#include <string>

#include "image/image.h"
#include "platform/platform.h"
#include "ui/framing_history.h"
#include "ui/run_outcome.h"
#include "ui/view_state.h"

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

// fit_zoom (framing_numbers.h) for the image's size.
Fixed16 fit_zoom(const Image& image);

// The zoom, in the file's pixels, a view of a file_width x file_height
// picture starts at with `start` (and Home's fill when `fills`): what the
// DCT scale of a run's first read is chosen from before any copy exists.
Fixed16 start_zoom(std::uint32_t file_width, std::uint32_t file_height, const FramingStart& start,
                   bool fills = false);

// The view's set-up after the usual one, as `start` says.
void apply_framing_start(Image& image, ViewState& state, const FramingStart& start);

// The framing now, for options that repeat it.
TakenFraming current_framing(const Image& image, const ViewState& state);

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

#include "app/batch_convert.h"

#include <algorithm>
#include <cmath>

#include "capture/capture.h"
#include "capture/framing_read.h"
#include "image/decode/decode_picture.h"
#include "outputs/writers.h"
#include "ui/frame_drawing.h"
#include "ui/framing_view.h"
#include "ui/preview_screen.h"

namespace {

// The drawing copy's size the window would have made: the same framing
// numbers mean the same framing in batch and in the window.
void drawing_size(std::uint32_t w, std::uint32_t h, std::uint32_t& dw, std::uint32_t& dh) {
    fit_size(w, h, picture_fit_width, picture_fit_height, dw, dh);
}

} // namespace

PictureNeeds framing_picture_needs(const FramingStart& start, bool indices) {
    PictureNeeds needs;
    needs.indices = indices;
    needs.jpeg_eighths_for = [start](std::uint32_t w, std::uint32_t h) {
        // A JPEG is never the DOS program's picture: larger than the window, it starts at fill.
        const bool fills =
            w > static_cast<std::uint32_t>(greys_width) || h > static_cast<std::uint32_t>(greys_height);
        return framing_jpeg_eighths(w, h, start_zoom(w, h, start, fills));
    };
    return needs;
}

RunOutcome convert_without_screen(Image& image, const Palette& palette, const PictureResult& loaded,
                                  const Naming& naming, const FlowOptions& options) {
    // The framing the window would start at, on its drawing copy's pixels.
    std::uint32_t dw = image.width, dh = image.height;
    if (image.pixels == nullptr) drawing_size(loaded.original_width, loaded.original_height, dw, dh);
    Image copy;
    copy.width = static_cast<std::uint16_t>(dw);
    copy.height = static_cast<std::uint16_t>(dh);
    copy.photo = image.photo; // borrowed for the capture below
    copy.photo_width = image.photo_width;
    copy.photo_height = image.photo_height;
    copy.pixels = image.pixels;
    copy.size = image.size;
    if (loaded.reduced) copy.file_width = loaded.original_width, copy.file_height = loaded.original_height;
    ViewState state;
    choose_frame_colours(palette, state);
    state.palette = &palette;
    // A photo alone has no palette; its surround is black or white.
    if (image.pixels == nullptr) state.darkest = 0, state.brightest = 1;
    state.surround = state.darkest;
    state.zoom = zoom_one;
    copy.anchor_x = static_cast<std::int16_t>(dw / 2);
    copy.anchor_y = static_cast<std::int16_t>(dh / 2);
    // Where the window would start: Home's fill for a photo when no zoom is given.
    FramingStart start = options.start;
    if (options.starts_at_fill && start.zoom == FramingStart::Zoom::usual)
        start.zoom = FramingStart::Zoom::fill;
    apply_framing_start(copy, state, start);
    state.greys = options.greys;
    state.grey_tables = make_grey_tables(state.greys);
    state.look = options.look;

    const Framing framing = capture_framing(copy, state);
    const SurroundColour surround = capture_surround(palette, state, copy);
    const CapturedWindow window = capture_window(capture_picture(copy, palette), framing, surround);
    const auto levels = capture_levels(window, state.grey_tables.settings);
    copy.photo = nullptr;
    copy.pixels = nullptr;

    RunOutcome outcome(RunEnd::written);
    const Framing numbers = file_framing(copy, state);
    outcome.framing.anchor_x = numbers.anchor_x;
    outcome.framing.anchor_y = numbers.anchor_y;
    outcome.framing.zoom = numbers.zoom;
    outcome.framing.bright_surround_shown =
        state.surround != state.darkest &&
        std::find(window.surround.begin(), window.surround.end(), 1) != window.surround.end();
    outcome.framing.greys = state.greys;
    outcome.framing.look = state.look;

    const GreyWindow grey{levels.data(), capture_columns};
    const WriteResult written =
        write_calc_file(naming.output_path, naming.variable_name, grey, state.greys.dither);
    if (written.status == WriteStatus::cannot_open)
        return {RunEnd::cannot_open, written.reason, naming.output_path};
    if (written.status != WriteStatus::ok) return {RunEnd::cannot_write, written.reason, naming.output_path};
    if (!options.preview_path.empty()) {
        const WriteResult preview =
            write_preview(options.preview_path, grey, state.look, state.greys.lcd_gamma);
        if (preview.status != WriteStatus::ok)
            return {RunEnd::preview_failed, preview.reason, options.preview_path};
    }
    return outcome;
}

/*
 * Turns the framed picture into the calculator file by way of the screen buffer: the levels are
 * put into the window there, and both the .85S and the optional PNG are read back from it. So
 * nothing may draw inside the window between those steps. Each failed write returns at once with
 * its reason and path, skipping the completion screen.
 */
#include "ui/grey_capture.h"

#include "calcfile/ti85.h"
#include "outputs/writers.h"
#include "screen/font.h"
#include "screen/screen.h"
#include "ui/frame_drawing.h"
#include "ui/preview_screen.h"

RunOutcome run_grey_capture(Image& image, Palette& palette, const ViewState& state, const Naming& naming,
                            const FlowOptions& options) {
    // Final frame, in fixed colours whatever the surround.
    draw_picture_and_frames(image, state, state.brightest, state.darkest);
    draw_text(104, 136, "Please Wait...", state.darkest, font_8x16);
    draw_text(105, 137, "Please Wait...", state.brightest, font_8x16);
    present_screen();

    // The window becomes the captured levels, with the settings the grey
    // view showed; the file is read from there.
    put_window_levels(view_levels(image, palette, state));
    // This changes only the palette array, which set_palette takes further down; the inks returned
    // are entry numbers that fit this look alone.
    const PreviewInks inks = set_preview_greys(palette, state.look, state.greys.lcd_gamma);
    draw_preview_surround(inks);
    present_screen();
    set_palette(palette);
    draw_shadowed(inks, 104, 136, "Please Wait...", font_8x16);
    present_screen();

    const WriteResult written = write_calc_file(naming.output_path, naming.variable_name,
                                                screen_grey_window(draw_target), state.greys.dither);
    if (written.status == WriteStatus::cannot_open)
        return {RunEnd::cannot_open, written.reason, naming.output_path};
    if (written.status != WriteStatus::ok) return {RunEnd::cannot_write, written.reason, naming.output_path};
    if (!options.preview_path.empty()) {
        const WriteResult preview = write_preview(options.preview_path, screen_grey_window(draw_target),
                                                  state.look, state.greys.lcd_gamma);
        // By now the .85S is written, so this end means a run that half succeeded.
        if (preview.status != WriteStatus::ok)
            return {RunEnd::preview_failed, preview.reason, options.preview_path};
    }

    // Its outcome passes through unchanged, including a failed screenshot.
    return run_completion_screen(naming.variable_name, "Complete!  Press a key to continue", options, inks);
}

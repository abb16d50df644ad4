#include "ui/session.h"

#include "outputs/run_outputs.h"
#include "outputs/writers.h"
#include "platform/platform.h"
#include "screen/font.h"
#include "screen/screen.h"
#include "ui/frame_drawing.h"
#include "ui/framing_view.h"
#include "ui/grey_capture.h"
#include "ui/preview_screen.h"

namespace {

RunOutcome run_inside(Image& image, Palette& palette, const Naming& naming, const FlowOptions& options,
                      ViewState& state) {
    const ViewOutcome view = run_framing_view(image, palette, state, options);
    // What the user saw when leaving the view.
    // A screenshot that fails does not cost the framing: the capture goes on
    // and the failure is told with how the run ended.
    const WriteResult shot = save_screenshot(options.screenshot_dir, view_shot_name);
    RunOutcome outcome(RunEnd::escaped);
    if (view != ViewOutcome::escaped) {
        const TakenFraming framing = current_framing(image, state);
        outcome = run_grey_capture(image, palette, state, naming, options);
        outcome.framing = framing;
    }
    if (shot.status != WriteStatus::ok) {
        outcome.shot_path = screenshot_path(options.screenshot_dir, view_shot_name);
        outcome.shot_reason = shot.reason;
    }
    return outcome;
}

// Opens the screen buffer and the display, runs `inside`, closes both; the
// one place a display is opened and closed.
template <typename Inside>
RunOutcome with_display(Inside inside) {
    // The buffer only takes memory; without it the drawing goes straight to
    // the display and works the same, so its result is not examined.
    open_screen_buffer();
    if (const Outcome<> opened = set_video_mode(mode_graphics); !opened) {
        close_screen_buffer();
        return {RunEnd::no_display, opened.reason, {}};
    }
    RunOutcome outcome = inside();
    close_screen_buffer();
    set_video_mode(mode_text);
    return outcome;
}

} // namespace

RunOutcome run_show_session(const GreyWindow& levels, const std::string& variable_name,
                            const FlowOptions& options) {
    return with_display([&] {
        Palette palette{};
        set_preview_greys(palette, options.look, options.greys.lcd_gamma);
        set_palette(palette);
        load_rom_fonts();
        platform().set_title(show_title(options.picture_path, variable_name));
        draw_preview_surround();
        for (int r = 0; r < grey_window_height; ++r)
            for (int c = 0; c < grey_window_width; ++c)
                draw_target[(capture_rect.top + r) * screen_width + capture_rect.left + c] =
                    levels.first[r * levels.stride + c] & 7;
        return run_completion_screen(variable_name, "Press a key to continue", options);
    });
}

RunOutcome run_display_session(Image& image, Palette& palette, const Naming& naming,
                               const FlowOptions& options, PhotoSource* photos) {
    ViewState state;
    state.photos = photos;
    choose_frame_colours(palette, state);
    return with_display([&] { return run_inside(image, palette, naming, options, state); });
}

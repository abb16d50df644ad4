#pragma once
// What a run inside the display is given and what it gives back: the
// options that start the view, the framing a capture was taken with, and how
// the run ended. Plain records: the units that run the display fill them in,
// and only the program's entry turns an outcome into messages and an exit
// code, once the terminal is back.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "capture/framing_numbers.h"
#include "image/greys/greys.h"

// How the screens that show levels paint them: as the DOS greys, or in the
// colours of the calculator's LCD (lcd_model.h).
enum class Look : std::uint8_t { classic, lcd };
inline const char* look_name(Look look) { return look == Look::lcd ? "lcd" : "classic"; }

// The tone, dithering, tone settings and look as the options that give them
// to a picture whose own tone is `picture`: only those that differ from its
// defaults, the look only where it is not the tone's own. The repeat line
// and the grey view's caption both say this, so they never disagree.
inline std::vector<std::string> setting_options(const GreySettings& greys, Look look, Tone picture) {
    std::vector<std::string> options = grey_option_list(greys, picture);
    const Look implied = greys.tone == Tone::lcd ? Look::lcd : Look::classic;
    if (look != implied) options.push_back(std::string("--look ") + look_name(look));
    return options;
}

// Where the view starts when the command line says so (--zoom, --at,
// --surround): after the usual set-up (zoom 1.0, the picture's centre, the
// dark surround), the zoom first (fit and fill also centre), then the anchor.
struct FramingStart {
    enum class Zoom { usual, fit, fill, given };
    Zoom zoom = Zoom::usual;
    Fixed16 given_zoom = zoom_one;
    bool at = false;
    // --at auto: the anchor that frames the subject at the zoom started at
    // (capture/subject.h), in place of at_x, at_y.
    bool at_subject = false;
    std::int32_t at_x = 0;
    std::int32_t at_y = 0;
    bool bright_surround = false;
};

// Extras of this port, all optional.
struct FlowOptions {
    std::string preview_path;   // 128x64 PNG of the capture, in the preview's greys
    std::string screenshot_dir; // view.png and preview.png of the screens shown
    FramingStart start;
    GreySettings greys; // tone and dithering to start with
    Look look = Look::classic;
    // The tone the picture gets unless --tone says otherwise (picture_tone).
    Tone picture_tone = Tone::classic;
    // For the window's title: the picture's path, and its size before it was
    // reduced to the loaded one (0 when it was not).
    std::string picture_path;
    int original_width = 0;
    int original_height = 0;
    // The view starts (and Home returns) at fill rather than at zoom 1:
    // a picture larger than the window, not a PCX file.
    bool starts_at_fill = false;
};

// The framing a capture was taken with, in the file's pixels, and the
// settings in force: what options that repeat it need.
struct TakenFraming {
    std::int32_t anchor_x = 0;
    std::int32_t anchor_y = 0;
    Fixed16 zoom = zoom_one;
    // The surround was the bright one and the window showed some of it.
    bool bright_surround_shown = false;
    GreySettings greys; // the tone and dithering in force at Enter
    Look look = Look::classic;
    Tone picture_tone = Tone::classic; // the picture's own, which repeats unsaid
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
    std::string reason;   // the system's or the display's word, for the user
    std::string path;     // the file concerned, when a file failed
    TakenFraming framing; // when written: how the window was framed
    // screenshot_failed: whether the .85S had been written by then.
    bool output_written = false;
    // A screenshot that failed while the run went on to its end (which is
    // told after it); empty when none did.
    std::string shot_path, shot_reason;

    // {end, reason, path} as the ways out write them; the rest is filled in
    // where it is known.
    RunOutcome() = default;
    RunOutcome(RunEnd end_, std::string reason_ = {}, std::string path_ = {})
        : end(end_), reason(std::move(reason_)), path(std::move(path_)) {}
};

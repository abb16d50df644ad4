#include "app/run_report.h"

#include "app/reporter.h"
#include "calcfile/calc_file.h"
#include "capture/framing_numbers.h"
#include "image/greys/greys.h"
#include "outputs/shown_name.h"
#include "outputs/writers.h"

namespace {

// After a screenshot failed: whether the .85S was written (nothing to say
// when the run writes none).
std::string written_note(const Naming& naming, bool written) {
    if (naming.output_path.empty()) return {};
    return " (" + naming.output_path + (written ? " was written)" : " was not written)");
}

} // namespace

// Further settings of a capture add theirs here.
std::vector<std::string> repeat_options(const TakenFraming& framing) {
    std::vector<std::string> options{"--at " + format_anchor(framing.anchor_x, framing.anchor_y),
                                     "--zoom " + format_zoom(framing.zoom)};
    if (framing.bright_surround_shown) options.push_back("--surround bright");
    for (std::string& option : setting_options(framing.greys, framing.look, framing.picture_tone))
        options.push_back(std::move(option));
    return options;
}

int report_outcome(const RunOutcome& outcome, const Naming& shown_naming, const std::string& from) {
    // Every name as a message may show it (outputs/shown_name.h).
    const Naming naming{shown_name(shown_naming.input_path), shown_name(shown_naming.output_path),
                        shown_name(shown_naming.variable_name)};
    const std::string path = shown_name(outcome.path), shot = shown_name(outcome.shot_path);
    const std::string& reason = outcome.reason;
    // A screenshot that failed on the way does not stop the run: it is told
    // first, then how the run ended.
    if (!outcome.shot_path.empty() && outcome.end != RunEnd::no_display) {
        const bool written = outcome.end == RunEnd::written || outcome.end == RunEnd::preview_failed ||
                             outcome.end == RunEnd::screenshot_failed;
        const std::string note = written_note(naming, written);
        fail(0, "Error: Cannot write the screenshot " + shot + ": " + outcome.shot_reason + note,
             shot + ": " + outcome.shot_reason + note);
        if (outcome.end == RunEnd::written || outcome.end == RunEnd::escaped) return exit_cannot_write;
    }
    switch (outcome.end) {
    case RunEnd::written: {
        // Where the file went, since the naming rules may put it somewhere unexpected.
        const std::string& out = naming.output_path;
        const bool bare = out.find('/') == std::string::npos;
        // And how to get the same file again without a window.
        std::string repeat;
        for (const std::string& option : repeat_options(outcome.framing))
            repeat += (repeat.empty() ? "" : " ") + option;
        say("Wrote " + std::string(bare ? "./" : "") + out +
            (from.empty() ? "" : " from " + shown_name(from)) + ": variable " + naming.variable_name + ", " +
            std::to_string(encoded_calc_size(output_kind(out), naming.variable_name)) +
            " bytes; to repeat: " + repeat);
        return exit_written;
    }
    case RunEnd::escaped: return exit_escaped;
    case RunEnd::no_display: return fail(exit_no_display, "", reason);
    // The DOS line keeps its words; the reason follows on its own.
    case RunEnd::cannot_open:
        return fail(exit_cannot_write, "Error: Cannot open " + path + " for output.", path + ": " + reason);
    case RunEnd::cannot_write:
        return fail(exit_cannot_write,
                    "Error: Cannot write " + path + ": " + reason + " (any earlier file there is unchanged)",
                    path + ": " + reason);
    case RunEnd::preview_failed:
        return fail(exit_cannot_write,
                    "Error: Cannot write the preview " + path + ": " + reason + " (" + naming.output_path +
                        " was written)",
                    path + ": " + reason);
    case RunEnd::screenshot_failed: {
        const std::string note = written_note(naming, outcome.output_written);
        return fail(exit_cannot_write, "Error: Cannot write the screenshot " + path + ": " + reason + note,
                    path + ": " + reason + note);
    }
    }
    return exit_cannot_write;
}

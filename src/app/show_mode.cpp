// --show: a calculator picture file checked, then its preview written or
// the picture shown as the calculator would.
#include <optional>

#include "app/modes.h"
#include "app/reporter.h"
#include "app/run_checks.h"
#include "app/run_report.h"
#include "calcfile/calc_file.h"
#include "outputs/output_paths.h"
#include "outputs/shown_name.h"
#include "outputs/writers.h"
#include "ui/preview_screen.h"
#include "ui/session.h"

// The checks that need only the command line come first, then the file is read, then the preview
// is written, and the view opens last. A refused run therefore has written nothing.
int run_show(const CommandLine& line, std::vector<KeyStep> steps) {
    const std::string& path = line.show_path;
    const std::string shown = shown_name(path), shown_preview = shown_name(line.flow.preview_path);
    if (!line.positional.empty()) return refuse("--show takes the .85S file and no picture");
    // The file shown is an input here: no output may replace it.
    if (const std::optional<std::string> clash = find_input_clash(path, outputs_of(line, "")))
        return refuse(*clash);
    // The calculator path is empty in these calls because this mode writes no such file; only the
    // preview and the screenshots can clash.
    if (const std::optional<std::string> clash = find_output_clash(outputs_of(line, "")))
        return refuse(*clash);
    if (const int kept = keep_existing_outputs(line, ""); kept != 0) return kept;
    if (const int unusable = check_screenshots(line); unusable != 0) return unusable;
    const CalcReadResult read = read_calc_file(path);
    // A reference into read, which must outlive the session below.
    const CalcFile& picture = read.file;
    // The extension in the message follows the path's kind, falling back to the .85S one when the
    // path does not tell.
    if (!read.ok())
        return fail(exit_not_loaded,
                    "Error: " + shown + " is not a readable " +
                        extension_of(kind_of_path(path).value_or(CalcKind::string85)) + " picture",
                    shown + ": " + read.reason);
    // A warning does not stop the run; the picture is still shown.
    if (!read.warning.empty()) tell(shown + ": " + read.warning);
    if (!line.flow.preview_path.empty()) {
        // This comes before the view, so a preview that cannot be written ends the run without
        // opening one.
        const WriteResult written = write_preview(line.flow.preview_path, picture.window(), line.flow.look,
                                                  line.flow.greys.lcd_gamma);
        if (written.status != WriteStatus::ok)
            return fail(exit_cannot_write,
                        "Error: Cannot write the preview " + shown_preview + ": " + written.reason,
                        shown_preview + ": " + written.reason);
        // The PNG was the job; a window only when asked for one otherwise.
        if (!line.scripted && line.flow.screenshot_dir.empty()) return exit_written;
    }
    std::unique_ptr<Platform> chosen = choose_platform(line.scripted, std::move(steps));
    // The global gets a bare pointer while chosen keeps ownership, so it is reset after the
    // session, before chosen is destroyed at return.
    set_platform(chosen.get());
    install_quit_signals();
    // A copy, since the command line is const here and the title needs the path.
    FlowOptions flow = line.flow;
    flow.picture_path = path; // for the window's title
    const RunOutcome outcome = run_show_session(picture.window(), picture.variable_name, flow);
    set_platform(nullptr);
    // Leaving the view with Escape is a normal end here, whereas report_outcome would return
    // exit_escaped for it.
    if (outcome.end == RunEnd::written || outcome.end == RunEnd::escaped) return exit_written;
    // With an empty Naming, written_note adds nothing about an output file.
    return report_outcome(outcome, {});
}

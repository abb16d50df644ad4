// --chart: a chart of the LCD's levels, to find the --lcd-gamma that shows
// them evenly.
#include <optional>

#include "app/modes.h"
#include "app/reporter.h"
#include "app/run_checks.h"
#include "image/greys/lcd_chart.h"
#include "outputs/output_paths.h"
#include "outputs/shown_name.h"
#include "outputs/writers.h"
#include "ui/preview_screen.h"

// Writes the LCD chart to the path given with --chart and, if --preview names a file, the same
// kind of chart as a PNG. Each refusal comes before the first write, so a refused run leaves
// nothing behind. The chart is written first and the PNG second; whichever fails ends the run with
// exit_cannot_write.
int run_chart(const CommandLine& line) {
    const std::string& path = line.chart_path;
    const std::string shown = shown_name(path), shown_preview = shown_name(line.flow.preview_path);
    if (!line.positional.empty()) return refuse("--chart takes the .85S file and no picture");
    // A chart is never written over a picture by a slip of the hand.
    if (path.size() < 4 ||
        (path.compare(path.size() - 4, 4, ".85S") != 0 && path.compare(path.size() - 4, 4, ".85s") != 0))
        return refuse("--chart " + shown + ": give a file name ending in .85S");
    // Both paths are compared before either is looked at on disk, so the PNG cannot replace the
    // chart written just before it.
    if (const std::optional<std::string> clash =
            find_output_clash(RunOutputs().calc_file(path).preview(line.flow.preview_path)))
        return refuse(*clash);
    if (const int kept = keep_existing_outputs(line, path); kept != 0) return kept;
    if (const WriteResult chart = write_chart(path); chart.status != WriteStatus::ok)
        return fail(exit_cannot_write, "Error: Cannot write " + shown + ": " + chart.reason,
                    shown + ": " + chart.reason);
    if (line.flow.preview_path.empty()) return exit_written;
    // The preview paints the levels with the look and gamma asked for; write_chart above takes
    // neither, only the path.
    const ChartLevels levels = make_lcd_chart();
    const WriteResult preview = write_preview(line.flow.preview_path, {levels.data(), chart_width},
                                              line.flow.look, line.flow.greys.lcd_gamma);
    if (preview.status == WriteStatus::ok) return exit_written;
    // The chart stays on disk when its preview fails, so the message says it was written although
    // the exit code reports a failure.
    return fail(exit_cannot_write,
                "Error: Cannot write the preview " + shown_preview + ": " + preview.reason + " (" + shown +
                    " was written)",
                shown_preview + ": " + preview.reason);
}

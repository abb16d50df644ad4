/*
 * Holds the steps that modes share before their real work: picking the platform and checking the
 * outputs. The checks look at the outputs through the same RunOutputs list that outputs_of builds.
 * An option that was not given makes its check pass at once.
 */
#include "app/run_checks.h"

#include <optional>

#include "app/reporter.h"
#include "outputs/kept_outputs.h"
#include "outputs/output_paths.h"
#include "outputs/shown_name.h"
#include "platform/headless.h"

// The caller owns the result and must keep it alive while it is in use. Without a script the steps
// are dropped.
std::unique_ptr<Platform> choose_platform(bool scripted, std::vector<KeyStep> steps) {
    if (!scripted) return make_sdl_platform();
    auto headless = std::make_unique<HeadlessPlatform>();
    headless->set_script(std::move(steps));
    return headless;
}

RunOutputs outputs_of(const CommandLine& line, const std::string& calc_path) {
    return RunOutputs()
        .calc_file(calc_path)
        .preview(line.flow.preview_path)
        .screenshots(line.flow.screenshot_dir);
}

int keep_existing_outputs(const CommandLine& line, const std::string& output_path) {
    if (!line.no_clobber) return 0;
    const std::optional<std::string> kept = find_existing_output(outputs_of(line, output_path));
    if (!kept) return 0;
    // The empty DOS line means that only standard error gets the reason.
    return fail(exit_cannot_write, "", shown_name(*kept) + ": exists, and --no-clobber keeps it");
}

// A folder that cannot be used counts as a bad command line, so it ends through refuse and not
// with exit_cannot_write.
int check_screenshots(const CommandLine& line) {
    if (line.flow.screenshot_dir.empty()) return 0;
    if (const Outcome<> usable = check_screenshot_dir(line.flow.screenshot_dir); !usable)
        return refuse(shown_name(line.flow.screenshot_dir) + ": " + usable.reason);
    return 0;
}

// --batch: the pictures listed and named, the plan printed, each picture
// converted by a worker as a single `--keys enter` run would, then the
// contact sheet and the send.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/key_script.h"
#include "app/modes.h"
#include "app/reporter.h"
#include "base/file_bytes.h"
#include "calcfile/calc_file.h"
#include "image/decode/decode_picture.h"
#include "outputs/contact_sheet.h"
#include "outputs/kept_outputs.h"
#include "outputs/output_paths.h"
#include "outputs/shown_name.h"

namespace {

// The sheet's one look: the run's, when --look or --tone says; otherwise
// the LCD's, as the photos' own, unless every picture is a PCX file (told by
// its first bytes, as the loader tells it), whose look stays the DOS greys.
bool sheet_in_lcd_look(const CommandLine& line, const std::vector<BatchPicture>& plan) {
    if (line.look_given || line.tone_given) return line.flow.look == Look::lcd;
    return std::any_of(plan.begin(), plan.end(), [](const BatchPicture& picture) {
        const FileBytes start = read_file_start(picture.input_path.c_str(), picture_sniff_bytes);
        return start && sniff_picture_format(start.bytes.get(), start.size) != PictureFormat::other;
    });
}

// --contact-sheet: every picture whose .85S is there after the batch
// (written now or kept from before), read back as --show reads it.
int write_batch_sheet(const CommandLine& line, const std::vector<BatchPicture>& plan) {
    const std::string shown = shown_name(line.contact_sheet);
    if (line.no_clobber) {
        if (const std::optional<std::string> there =
                find_existing_output(RunOutputs().contact_sheet(line.contact_sheet))) {
            say("Kept " + shown + ": it exists, and --no-clobber keeps it");
            return exit_written;
        }
    }
    std::vector<SheetPicture> pictures;
    for (const BatchPicture& picture : plan) {
        const CalcReadResult read = read_calc_file(picture.output_path);
        if (!read.ok()) continue;
        SheetPicture& entry = pictures.emplace_back();
        entry.levels = read.file.levels;
        entry.file_label = std::filesystem::path(picture.input_path).filename().string();
        entry.variable_name = read.file.variable_name;
    }
    const WriteResult sheet = write_contact_sheet(line.contact_sheet, pictures, sheet_in_lcd_look(line, plan),
                                                  line.flow.greys.lcd_gamma);
    if (sheet.status == WriteStatus::ok) {
        say("Wrote the contact sheet " + shown + ": " + std::to_string(pictures.size()) + " pictures");
        return exit_written;
    }
    return fail(exit_cannot_write, "Error: Cannot write the contact sheet " + shown + ": " + sheet.reason,
                shown + ": " + sheet.reason);
}

bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int run_batch_mode(CommandLine& line, const SendRequest& request) {
    if (line.positional.empty())
        return refuse("--batch " + shown_name(line.batch_dir) + ": give the pictures to convert");
    if (const std::optional<std::string> refused = refused_options(Mode::batch, line))
        return refuse(*refused);
    if (!is_folder(line.batch_dir))
        return refuse("--batch " + shown_name(line.batch_dir) + ": not a folder; make it first");
    const std::string preview_dir = line.flow.preview_path;
    if (!preview_dir.empty() && !is_folder(preview_dir))
        return refuse("--preview " + shown_name(preview_dir) +
                      ": with --batch, the folder for the previews; make it first");
    if (line.flow.start.zoom == FramingStart::Zoom::usual) line.flow.start.zoom = FramingStart::Zoom::fill;
    // Before anything is printed: a quit signal from here on ends the batch
    // with its own summary and exit code, never a half-printed plan.
    install_quit_signals();
    std::vector<std::string> notes;
    std::size_t skipped = 0;
    const std::vector<std::string> inputs = list_batch_inputs(line.positional, notes, &skipped);
    for (const std::string& note : notes) tell(note);
    const std::vector<BatchPicture> plan =
        plan_batch(line.batch_dir, inputs, line.names, preview_dir, default_extension(line));
    if (!line.contact_sheet.empty()) {
        // The sheet is written last: it must not land on a picture or on
        // what the batch writes.
        const InputFiles pictures(inputs);
        bool clash = pictures.holds(line.contact_sheet);
        for (const BatchPicture& picture : plan)
            clash = clash || find_output_clash(RunOutputs()
                                                   .contact_sheet(line.contact_sheet)
                                                   .calc_file(picture.output_path)
                                                   .preview(picture.preview_path));
        if (clash)
            return refuse("--contact-sheet " + shown_name(line.contact_sheet) +
                          ": a picture of the batch, or a file it writes");
    }
    // What each picture is called, before anything is written.
    for (const BatchPicture& picture : plan)
        say(shown_name(picture.input_path) + " -> " + shown_name(picture.variable_name));
    line.scripted = true;
    BatchOptions options;
    options.jobs = line.jobs > 0 ? line.jobs : available_cores();
    options.skipped = skipped;
    if (line.no_clobber)
        options.kept = [](const BatchPicture& picture) {
            return find_existing_output(
                RunOutputs().calc_file(picture.output_path).preview(picture.preview_path));
        };
    const BatchResult result = run_batch(plan, options, [&](const BatchPicture& picture) {
        line.flow.preview_path = picture.preview_path;
        return convert_picture(line, {picture.input_path, picture.output_path, picture.variable_name},
                               parse_key_script("enter").value, picture.input_path);
    });
    // An interrupted batch sends nothing: the user wanted it to stop.
    if (result.exit_code == exit_escaped) return result.exit_code;
    int code = result.exit_code;
    if (!line.contact_sheet.empty()) code = worse_exit(code, write_batch_sheet(line, plan));
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (result.written[i]) paths.push_back(plan[i].output_path);
    return then_send(line, request, paths, code);
}

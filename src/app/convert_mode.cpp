// A picture converted: its names worked out, the checks that must come
// before anything is read or written, the load, the window (or the key
// script) and the report, then the send when one is asked for.
#include <optional>

#include "app/batch_convert.h"
#include "app/key_script.h"
#include "app/modes.h"
#include "app/picture_failure.h"
#include "app/reporter.h"
#include "app/run_checks.h"
#include "app/run_report.h"
#include "calcfile/calc_file.h"
#include "capture/framing_scale.h"
#include "image/decode/decode_picture.h"
#include "image/decode/photo_source.h"
#include "outputs/output_paths.h"
#include "outputs/writers.h"
#include "ui/session.h"

namespace {

// A key script that holds Enter alone, for any number of passes: the run
// captures the first framing and needs no screen to do it.
bool enter_alone(const std::vector<KeyStep>& steps) {
    static const Result<std::vector<KeyStep>> enter = parse_key_script("enter");
    return enter && steps.size() == 1 && steps[0].held == enter.value[0].held;
}

} // namespace

int convert_picture(CommandLine& line, const Naming& naming, std::vector<KeyStep> steps,
                    const std::string& from) {
    Image image;
    const RunOutputs outputs = outputs_of(line, naming.output_path);
    // Before anything is read or written: one output must never overwrite another.
    if (const std::optional<std::string> clash = find_output_clash(outputs)) return refuse(*clash);
    // Nor the picture itself (photo.85S alone would be named photo.85S).
    if (const std::optional<std::string> clash = find_input_clash(naming.input_path, outputs))
        return refuse(*clash);
    // Before the picture is read, so a batch run again skips fast.
    if (const int kept = keep_existing_outputs(line, naming.output_path); kept != 0) return kept;
    if (const int unusable = check_screenshots(line); unusable != 0) return unusable;
    line.flow.picture_path = naming.input_path;
    Palette palette{};
    // Before the load, which can take a while: a quit signal then ends the
    // run as Esc would once the picture is in, rather than killing it.
    install_quit_signals();
    // By content: each format to its decoder, anything else to the PCX reader,
    // a JPEG at the DCT scale its framing needs. A run with no screen (a
    // batch, or keys that only press Enter with no screenshots) only
    // captures: no drawing copy. The window keeps a JPEG's bytes, to decode
    // it again at the scale each later framing needs.
    const bool screenless =
        line.batch || (line.scripted && line.flow.screenshot_dir.empty() && enter_alone(steps));
    PhotoSource photos;
    const PictureResult picture = screenless ? load_picture(image, palette, naming.input_path.c_str(),
                                                            framing_picture_needs(line.flow.start, false))
                                             : photos.load(image, palette, naming.input_path.c_str(),
                                                           framing_picture_needs(line.flow.start, true));
    if (picture.status != PictureStatus::ok) {
        std::string dos_line = picture_failure_line(picture, naming.input_path);
        if (!dos_line.empty() && dos_line.back() == '\n') dos_line.pop_back();
        return fail(exit_not_loaded, dos_line, picture_failure_reason(picture, naming.input_path));
    }
    if (quit_requested()) return exit_escaped;
    // A photo is converted in the LCD tone unless told otherwise; a picture
    // kept at its exact colours (every PCX) keeps the DOS conversion. A JPEG
    // is always captured from its decode, so it is a photo even when the
    // window's copy holds its few colours exactly.
    settle_for_picture(line, image.photo != nullptr || photos.holds_jpeg());
    // A photo's first screen shows all of the window covered, not a
    // meaningless patch at zoom 1; a PCX file keeps the DOS start.
    line.flow.starts_at_fill =
        picture.format != PictureFormat::pcx &&
        (picture.original_width > greys_width || picture.original_height > greys_height);
    if (picture.reduced) {
        line.flow.original_width = picture.original_width;
        line.flow.original_height = picture.original_height;
    }
    // The smallest zoom is the drawing copy's smallest in the file's pixels.
    if (line.flow.start.zoom == FramingStart::Zoom::given) {
        std::uint32_t copy_width = picture.original_width, copy_height = 0;
        if (picture.reduced)
            fit_size(picture.original_width, picture.original_height, picture_fit_width, picture_fit_height,
                     copy_width, copy_height);
        const Fixed16 lowest = given_zoom_min(picture.original_width, copy_width);
        if (line.flow.start.given_zoom < lowest || line.flow.start.given_zoom > zoom_given_max)
            return refuse(zoom_range_refusal(line.zoom, lowest));
    }
    // A picture at its own size keeps a 16-bit anchor: a number it cannot
    // hold is refused rather than changed.
    if (const FramingStart& start = line.flow.start;
        start.at && !picture.reduced && !anchor_fits_own_pixels({start.at_x, start.at_y}))
        return refuse(anchor_range_refusal(line.at));
    // After the load, so a picture that cannot be read still says so first.
    if (const Outcome<> named = check_variable_name(naming.variable_name); !named)
        return refuse(named.reason);
    if (const std::optional<std::string> warning = variable_name_warning(naming.variable_name))
        tell("warning: " + *warning);

    if (screenless)
        return report_outcome(convert_without_screen(image, palette, picture, naming, line.flow), naming,
                              from);
    std::unique_ptr<Platform> chosen = choose_platform(line.scripted, std::move(steps));
    set_platform(chosen.get());
    install_quit_signals();
    const RunOutcome outcome = run_display_session(image, palette, naming, line.flow, &photos);
    // The entry can run again in the same process (the fuzzer does).
    set_platform(nullptr);
    return report_outcome(outcome, naming, from);
}

int then_send(const CommandLine& line, const SendRequest& request, const std::vector<std::string>& paths,
              int code) {
    if (!line.send || paths.empty()) return code;
    const int sent = send_files(request, paths);
    return sent != exit_written ? sent : code;
}

int run_convert(CommandLine& line, const SendRequest& request, std::vector<KeyStep> steps) {
    const Naming naming = work_out_names(line.positional, default_extension(line));
    // A file for one calculator is never sent to the other: said before anything is written.
    if (const Calculator file_for = calculator_of(output_kind(naming.output_path));
        line.send && request.calculator && *request.calculator != file_for)
        return refuse("--calc " + line.calc + ": " + naming.output_path + " is a " +
                      calculator_name(file_for) + " file");
    const int code = convert_picture(line, naming, std::move(steps));
    if (code != exit_written) return code;
    return then_send(line, request, {naming.output_path}, code);
}

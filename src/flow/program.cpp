#include "flow/program.h"
#include "app/batch_convert.h"

#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "calcfile/ti85_read.h"
#include "flow/batch.h"
#include "flow/framing_numbers.h"
#include "flow/kept_outputs.h"
#include "flow/key_script.h"
#include "flow/naming.h"
#include "flow/output_paths.h"
#include "flow/outputs.h"
#include "flow/picture_failure.h"
#include "flow/preview_screen.h"
#include "flow/session.h"
#include "flow/version.h"
#include "image/decode/decode_picture.h"
#include "image/greys/greys.h"
#include "image/greys/lcd_chart.h"
#include "outputs/contact_sheet.h"
#include "outputs/shown_name.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

void print_usage() {
    std::printf("%s  by the tintcrop developers\n\n", version_caption);
    std::fputs("Grabs a portion of a 256-color PCX file and converts it to an 8-greyscale TI-85\n", stdout);
    std::fputs("picture stored in the .85S format.\n\n", stdout);
    std::fputs("Usage: TINTCROP pcxfile [outfile[.85S] [string_name]]\n", stdout);
    std::fflush(stdout);
}

void print_options() {
    std::fputs("\nOptions (before a --):\n"
               "  --keys SCRIPT      run without a window, holding keys as SCRIPT says:\n"
               "                     steps KEYS or KEYS*N; KEYS is . or names joined by +:\n",
               stdout);
    // The names, wrapped to 80 columns, however many keys there are.
    std::istringstream names(key_name_list());
    std::string row;
    for (std::string name; names >> name;) {
        if (!row.empty() && 21 + row.size() + 1 + name.size() > 80) {
            std::printf("                     %s\n", row.c_str());
            row.clear();
        }
        row += (row.empty() ? "" : " ") + name;
    }
    std::printf("                     %s\n", row.c_str());
    std::fputs("  --at X,Y           start with picture pixel X,Y at the window's centre\n", stdout);
    std::printf("  --zoom Z|fit|fill  start at zoom Z (%s to %s), fitted to the window\n"
                "                     or filling it (the picture covers it all, centred)\n",
                format_zoom(zoom_given_min).c_str(), format_zoom(zoom_given_max).c_str());
    std::fputs("  --surround dark|bright  start with that surround (B toggles it)\n"
               "  --brightness N     add N (-63..63) to the 0..63 brightness before the greys\n"
               "  --contrast F       spread the greys around the middle by F (0.25..4)\n"
               "  --gamma G          lighten (G > 1) or darken (G < 1) the mid-tones (0.25..4)\n"
               "  --dither MODE      none (default), floyd-steinberg, atkinson or bayer\n"
               "  --tone classic|lcd the DOS greys (default), or linear light placed on the\n"
               "                     LCD's levels (dithered with floyd-steinberg by default)\n"
               "  --auto-levels      stretch the window's darkest 0.5% to 0, lightest to 7\n"
               "  --lcd-gamma G      the LCD's level k shows (k/7)^G of its range (0.25..4)\n"
               "  --look classic|lcd paint the levels as the DOS greys or the LCD's colours\n"
               "                     (default: lcd with --tone lcd, classic otherwise)\n"
               "  --chart FILE.85S   write a chart to find your LCD's --lcd-gamma\n"
               "  --show FILE.85S    check a .85S picture file and show it (with --preview:\n"
               "                     write its PNG instead, no window needed)\n"
               "  --preview FILE     also write the captured 128x64 picture as a PNG (with\n"
               "                     --batch: a folder, one PNG a picture, named as its .85S)\n"
               "  --screenshots DIR  write DIR/view.png and DIR/preview.png of the screens\n"
               "  --batch DIR        convert every PICTURE (a folder: the pictures in it) into\n"
               "                     DIR without a window, framed by --at and --zoom (fill\n"
               "                     by default), on all cores; the exit code is the worst,\n"
               "                     in the order 0, 1, 4, 3, 255, 2\n"
               "  --jobs N           with --batch: at most N pictures at once (default: cores)\n"
               "  --names typeable|as-is  with --batch: names the calculator can type, made\n"
               "                     from each file's own name (default), or cut as a single\n"
               "                     run cuts them\n"
               "  --contact-sheet FILE.png  with --batch: one PNG of every picture, labelled\n"
               "                     with its file and variable name, in the look asked\n"
               "  --no-clobber       never replace an existing file: fail with exit 4 instead\n"
               "                     (a batch counts the picture as kept and goes on)\n"
               "  -h, --help         show this text\n"
               "  -V, --version      show the version\n"
               "\nKeys: arrows pan (Alt: finely, Shift: far), Page Up/Down zoom, Home resets,\n"
               "keypad 5 centres, Ctrl+Z or Backspace undoes a framing, Ctrl+Shift+Z redoes.\n"
               "B toggles the surround, Enter captures, Esc quits; F11 fullscreen.\n"
               "F fits the whole picture, Shift+F fills the window, F1 lists the keys; drag\n"
               "with the mouse to pan, the wheel zooms about the pointer. G shows the greys\n"
               "Enter would write, D changes the dithering, [ ] the brightness, - = the\n"
               "contrast, 9 0 the gamma, T the tone, A auto-levels, 7 8 the LCD gamma, L the\n"
               "look. After a capture the options that repeat it are shown.\n"
               "\nThe picture may be PNG, JPEG, HEIC, AVIF, TIFF, GIF, BMP or WebP (recognised\n"
               "by content), or a 256-colour PCX file.\n",
               stdout);
    std::fflush(stdout);
}

struct CommandLine {
    std::vector<std::string> positional;
    bool help = false;
    bool version = false;
    bool scripted = false;
    std::string script;
    std::string show_path;  // --show: a .85S file to check and show
    std::string chart_path; // --chart: where to write the calibration chart
    bool converts = false;  // a tone or dither option was given: it converts a picture
    // --at, --zoom and --surround as given; empty when not.
    std::string at, zoom, surround;
    FlowOptions flow;
    // --batch DIR, --jobs N (0: one a core) and --no-clobber.
    std::string batch_dir;
    bool batch = false;
    int jobs = 0;
    bool no_clobber = false;
    // --names, --contact-sheet: how a batch names its pictures, and where
    // its one picture of them all goes.
    BatchNames names = BatchNames::typeable;
    bool names_given = false;
    std::string contact_sheet;
    bool look_given = false;
};

// Options are recognised before a "--"; everything else is positional.
Outcome<> parse_command_line(int argc, char** argv, CommandLine& line) {
    bool options_done = false;
    bool dither_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (!options_done && (arg == "-h" || arg == "-V")) {
            (arg == "-h" ? line.help : line.version) = true;
            continue;
        }
        if (options_done || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            if (!options_done && arg == "--") {
                options_done = true;
                continue;
            }
            line.positional.push_back(arg);
            continue;
        }
        std::string name = arg, value;
        bool has_value = false;
        if (std::size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        auto needs_value = [&] { return failure("option " + name + " needs a value"); };
        auto take_value = [&]() -> bool {
            if (has_value) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        if (name == "--help" && !has_value) {
            line.help = true;
        } else if (name == "--version" && !has_value) {
            line.version = true;
        } else if (name == "--keys") {
            if (!take_value()) return needs_value();
            line.scripted = true;
            line.script = value;
        } else if (name == "--show") {
            if (!take_value()) return needs_value();
            line.show_path = value;
        } else if (name == "--at" || name == "--zoom" || name == "--surround") {
            if (!take_value()) return needs_value();
            (name == "--at" ? line.at : name == "--zoom" ? line.zoom : line.surround) = value;
            // An empty value is no value: keep it apart from "not given".
            if (value.empty()) return needs_value();
        } else if (name == "--brightness" || name == "--contrast" || name == "--gamma" ||
                   name == "--dither" || name == "--tone" || name == "--lcd-gamma") {
            if (!take_value()) return needs_value();
            const GreyOptionResult set = set_grey_option(line.flow.greys, name, value);
            if (!set) return failure(set.reason);
            dither_given = dither_given || name == "--dither";
            line.converts = line.converts || name != "--lcd-gamma";
        } else if (is_grey_flag(name)) {
            if (has_value) {
                return failure("option " + name + " takes no value");
            }
            set_grey_flag(line.flow.greys, name);
            line.converts = true;
        } else if (name == "--look") {
            if (!take_value()) return needs_value();
            if (value != "classic" && value != "lcd") {
                return failure("--look " + value + ": not one of classic, lcd");
            }
            line.flow.look = value == "lcd" ? Look::lcd : Look::classic;
            line.look_given = true;
        } else if (name == "--chart") {
            if (!take_value()) return needs_value();
            line.chart_path = value;
        } else if (name == "--preview") {
            if (!take_value()) return needs_value();
            line.flow.preview_path = value;
        } else if (name == "--screenshots") {
            if (!take_value()) return needs_value();
            line.flow.screenshot_dir = value;
        } else if (name == "--batch" || name == "--jobs") {
            if (!take_value()) return needs_value();
            if (name == "--batch") {
                line.batch = true;
                line.batch_dir = value;
            } else if (value.empty() || value.size() > 4 ||
                       value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 1) {
                return failure("--jobs " + value + ": give a number of pictures at once from 1 to 9999");
            } else {
                line.jobs = std::stoi(value);
            }
        } else if (name == "--no-clobber" && !has_value) {
            line.no_clobber = true;
        } else if (name == "--names") {
            if (!take_value()) return needs_value();
            if (value != "typeable" && value != "as-is")
                return failure("--names " + value + ": not one of typeable, as-is");
            line.names = value == "as-is" ? BatchNames::as_is : BatchNames::typeable;
            line.names_given = true;
        } else if (name == "--contact-sheet") {
            if (!take_value()) return needs_value();
            if (value.empty()) return needs_value();
            line.contact_sheet = value;
        } else {
            return failure("unknown option " + shown_name(name));
        }
    }
    settle_grey_options(line.flow.greys, dither_given);
    // The LCD tone is made to be seen in the LCD's colours.
    if (!line.look_given && line.flow.greys.tone == Tone::lcd) line.flow.look = Look::lcd;
    return {};
}

// A command line that cannot be carried out as given: one line, exit 255.
int refuse(const std::string& why) {
    std::fprintf(stderr, "tintcrop: %s\n", why.c_str());
    return exit_usage;
}

// --at, --zoom and --surround into where the view starts; a failure with
// one line saying what is wrong.
Result<FramingStart> read_framing_start(const CommandLine& line) {
    FramingStart start;
    if (!line.at.empty()) {
        const Result<Anchor> at = parse_anchor(line.at);
        if (!at) return failure("--at " + line.at + ": " + at.reason);
        start.at = true;
        start.at_x = at.value.x;
        start.at_y = at.value.y;
    }
    if (line.zoom == "fit" || line.zoom == "fill") {
        start.zoom = line.zoom == "fit" ? FramingStart::Zoom::fit : FramingStart::Zoom::fill;
    } else if (!line.zoom.empty()) {
        const Result<std::int64_t> parsed = parse_zoom_decimal(line.zoom);
        if (!parsed) return failure("--zoom " + line.zoom + ": " + parsed.reason + ", or fit or fill");
        const std::int64_t zoom = parsed.value;
        if (zoom < zoom_given_min || zoom > zoom_given_max)
            return failure("--zoom " + line.zoom + ": out of range; the zoom goes from " +
                           format_zoom(zoom_given_min) + " to " + format_zoom(zoom_given_max) +
                           ", or fit or fill");
        start.zoom = FramingStart::Zoom::given;
        start.given_zoom = static_cast<Fixed16>(zoom);
    }
    if (!line.surround.empty()) {
        if (line.surround != "dark" && line.surround != "bright")
            return failure("--surround " + line.surround + ": give dark or bright");
        start.bright_surround = line.surround == "bright";
    }
    return start;
}

// The options that frame the window again as it was captured, one string
// each; further settings of a capture add theirs here.
std::vector<std::string> repeat_options(const TakenFraming& framing) {
    std::vector<std::string> options{"--at " + format_anchor(framing.anchor_x, framing.anchor_y),
                                     "--zoom " + format_zoom(framing.zoom)};
    if (framing.bright_surround_shown) options.push_back("--surround bright");
    // Only the tone and dithering that differ from the defaults.
    if (const std::string greys = format_grey_options(framing.greys); !greys.empty())
        options.push_back(greys);
    // The look only where it is not the tone's own.
    const Look implied = framing.greys.tone == Tone::lcd ? Look::lcd : Look::classic;
    if (framing.look != implied) options.push_back(std::string("--look ") + look_name(framing.look));
    return options;
}

int usage_error(const std::string& error) {
    std::fprintf(stderr, "tintcrop: %s\n", error.c_str());
    print_usage();
    return exit_usage;
}

// After a screenshot failed: whether the .85S was written (nothing to say
// when the run writes none).
std::string written_note(const Naming& naming, bool written) {
    if (naming.output_path.empty()) return {};
    return " (" + naming.output_path + (written ? " was written)" : " was not written)");
}

// The one place where a run's outcome becomes what the user reads and the
// exit code; the display is closed by now.
// `from` is the picture, named in the line of a batch.
int report_outcome(const RunOutcome& outcome, const Naming& shown_naming, const std::string& from = {}) {
    // Every name as a message may show it (outputs/shown_name.h).
    const Naming naming{shown_name(shown_naming.input_path), shown_name(shown_naming.output_path),
                        shown_name(shown_naming.variable_name)};
    const std::string shown_path = shown_name(outcome.path), shown_shot = shown_name(outcome.shot_path);
    const char* path = shown_path.c_str();
    const char* reason = outcome.reason.c_str();
    // A screenshot that failed on the way does not stop the run: it is told
    // first, then how the run ended.
    if (!outcome.shot_path.empty() && outcome.end != RunEnd::no_display) {
        const bool written = outcome.end == RunEnd::written || outcome.end == RunEnd::preview_failed ||
                             outcome.end == RunEnd::screenshot_failed;
        const std::string note = written_note(naming, written);
        std::printf("Error: Cannot write the screenshot %s: %s%s\n", shown_shot.c_str(),
                    outcome.shot_reason.c_str(), note.c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "tintcrop: %s: %s%s\n", shown_shot.c_str(), outcome.shot_reason.c_str(),
                     note.c_str());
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
        const std::string shown_from = shown_name(from);
        std::printf("Wrote %s%s%s%s: variable %s, %zu bytes; to repeat: %s\n", bare ? "./" : "", out.c_str(),
                    from.empty() ? "" : " from ", shown_from.c_str(), naming.variable_name.c_str(),
                    encoded_85s_size(shown_naming.variable_name), repeat.c_str());
        std::fflush(stdout);
        return exit_written;
    }
    case RunEnd::escaped: return exit_escaped;
    case RunEnd::no_display: std::fprintf(stderr, "tintcrop: %s\n", reason); return exit_no_display;
    case RunEnd::cannot_open:
        std::printf("Error: Cannot open %s for output.\n", path);
        std::fflush(stdout);
        // The DOS line keeps its words; the reason follows on its own.
        std::fprintf(stderr, "tintcrop: %s: %s\n", path, reason);
        break;
    case RunEnd::cannot_write:
        std::printf("Error: Cannot write %s: %s (any earlier file there is unchanged)\n", path, reason);
        break;
    case RunEnd::preview_failed:
        std::printf("Error: Cannot write the preview %s: %s (%s was written)\n", path, reason,
                    naming.output_path.c_str());
        break;
    case RunEnd::screenshot_failed:
        std::printf("Error: Cannot write the screenshot %s: %s%s\n", path, reason,
                    written_note(naming, outcome.output_written).c_str());
        break;
    }
    std::fflush(stdout);
    // A run whose standard output is thrown away still learns why.
    if (outcome.end == RunEnd::screenshot_failed)
        std::fprintf(stderr, "tintcrop: %s: %s%s\n", path, reason,
                     written_note(naming, outcome.output_written).c_str());
    else if (outcome.end != RunEnd::cannot_open)
        std::fprintf(stderr, "tintcrop: %s: %s\n", path, reason);
    return exit_cannot_write;
}

std::unique_ptr<Platform> choose_platform(bool scripted, std::vector<KeyStep> steps) {
    if (!scripted) return make_sdl_platform();
    auto headless = std::make_unique<HeadlessPlatform>();
    headless->set_script(std::move(steps));
    return headless;
}

// --no-clobber: an output that is there already ends the run before
// anything is read or written (the write checks again at its last step).
int keep_existing_outputs(const CommandLine& line, const std::string& output_path) {
    if (!line.no_clobber) return 0;
    const std::optional<std::string> kept =
        find_existing_output(output_path, line.flow.preview_path, line.flow.screenshot_dir);
    if (!kept) return 0;
    std::fprintf(stderr, "tintcrop: %s: exists, and --no-clobber keeps it\n", shown_name(*kept).c_str());
    return exit_cannot_write;
}

// The screenshots' folder, looked at before the view opens so that a
// picture framed by hand is not lost to it after Enter.
int check_screenshots(const CommandLine& line) {
    if (line.flow.screenshot_dir.empty()) return 0;
    if (const Outcome<> usable = check_screenshot_dir(line.flow.screenshot_dir); !usable)
        return refuse(shown_name(line.flow.screenshot_dir) + ": " + usable.reason);
    return 0;
}

// --chart: the chart as a .85S, and as a PNG when --preview asks.
int chart_file(const CommandLine& line) {
    const std::string& path = line.chart_path;
    const std::string shown = shown_name(path), shown_preview = shown_name(line.flow.preview_path);
    if (!line.positional.empty()) return refuse("--chart takes the .85S file and no picture");
    // A chart is never written over a picture by a slip of the hand.
    if (path.size() < 4 ||
        (path.compare(path.size() - 4, 4, ".85S") != 0 && path.compare(path.size() - 4, 4, ".85s") != 0))
        return refuse("--chart " + shown + ": give a file name ending in .85S");
    if (const std::optional<std::string> clash = find_output_clash(path, line.flow.preview_path, ""))
        return refuse(*clash);
    if (const int kept = keep_existing_outputs(line, path); kept != 0) return kept;
    if (const WriteResult chart = write_chart(path); chart.status != WriteStatus::ok) {
        std::printf("Error: Cannot write %s: %s\n", shown.c_str(), chart.reason.c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "tintcrop: %s: %s\n", shown.c_str(), chart.reason.c_str());
        return exit_cannot_write;
    }
    if (line.flow.preview_path.empty()) return exit_written;
    const ChartLevels levels = make_lcd_chart();
    const WriteResult preview = write_preview(line.flow.preview_path, {levels.data(), chart_width},
                                              line.flow.look, line.flow.greys.lcd_gamma);
    if (preview.status == WriteStatus::ok) return exit_written;
    std::printf("Error: Cannot write the preview %s: %s (%s was written)\n", shown_preview.c_str(),
                preview.reason.c_str(), shown.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "tintcrop: %s: %s\n", shown_preview.c_str(), preview.reason.c_str());
    return exit_cannot_write;
}

// --show: checks a .85S file, then writes its preview or shows it.
int show_file(const CommandLine& line, std::vector<KeyStep> steps) {
    const std::string& path = line.show_path;
    const std::string shown = shown_name(path), shown_preview = shown_name(line.flow.preview_path);
    if (!line.positional.empty()) return refuse("--show takes the .85S file and no picture");
    // The file shown is an input here: no output may replace it.
    if (const std::optional<std::string> clash =
            find_input_clash(path, "", line.flow.preview_path, line.flow.screenshot_dir))
        return refuse(*clash);
    if (const std::optional<std::string> clash =
            find_output_clash("", line.flow.preview_path, line.flow.screenshot_dir))
        return refuse(*clash);
    if (const int kept = keep_existing_outputs(line, ""); kept != 0) return kept;
    if (const int unusable = check_screenshots(line); unusable != 0) return unusable;
    Ti85Picture picture;
    const Ti85ReadResult read = read_85s_file(path, picture);
    if (read.status != Ti85ReadStatus::ok) {
        std::printf("Error: %s is not a readable .85S picture\n", shown.c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "tintcrop: %s: %s\n", shown.c_str(), read.reason.c_str());
        return exit_not_loaded;
    }
    if (!read.warning.empty())
        std::fprintf(stderr, "tintcrop: %s: %s\n", shown.c_str(), read.warning.c_str());
    if (!line.flow.preview_path.empty()) {
        const WriteResult written = write_preview(line.flow.preview_path, picture.window(), line.flow.look,
                                                  line.flow.greys.lcd_gamma);
        if (written.status != WriteStatus::ok) {
            std::printf("Error: Cannot write the preview %s: %s\n", shown_preview.c_str(),
                        written.reason.c_str());
            std::fflush(stdout);
            std::fprintf(stderr, "tintcrop: %s: %s\n", shown_preview.c_str(), written.reason.c_str());
            return exit_cannot_write;
        }
        // The PNG was the job; a window only when asked for one otherwise.
        if (!line.scripted && line.flow.screenshot_dir.empty()) return exit_written;
    }
    std::unique_ptr<Platform> chosen = choose_platform(line.scripted, std::move(steps));
    set_platform(chosen.get());
    install_quit_signals();
    FlowOptions flow = line.flow;
    flow.picture_path = path; // for the window's title
    const RunOutcome outcome = run_show_session(picture.window(), picture.variable_name, flow);
    set_platform(nullptr);
    if (outcome.end == RunEnd::written || outcome.end == RunEnd::escaped) return exit_written;
    return report_outcome(outcome, {});
}

// One picture from its names to the outcome's report: the single run, and
// each picture of a batch (`from` then names it in the line).
int convert_picture(CommandLine& line, const Naming& naming, std::vector<KeyStep> steps,
                    const std::string& from = {}) {
    Image image;
    // Before anything is read or written: one output must never overwrite another.
    if (const std::optional<std::string> clash =
            find_output_clash(naming.output_path, line.flow.preview_path, line.flow.screenshot_dir))
        return refuse(*clash);
    // Nor the picture itself (photo.85S alone would be named photo.85S).
    if (const std::optional<std::string> clash = find_input_clash(
            naming.input_path, naming.output_path, line.flow.preview_path, line.flow.screenshot_dir))
        return refuse(*clash);
    // Before the picture is read, so a batch run again skips fast.
    if (const int kept = keep_existing_outputs(line, naming.output_path); kept != 0) return kept;
    if (const int unusable = check_screenshots(line); unusable != 0) return unusable;
    line.flow.picture_path = naming.input_path;
    Palette palette{};
    // Before the load, which can take a while: a quit signal then ends the
    // run as Esc would once the picture is in, rather than killing it.
    install_quit_signals();
    // By content: each format to its decoder, anything else to the PCX reader.
    // A batch only captures: no drawing copy, a JPEG at the scale its framing needs.
    const PictureResult picture =
        load_picture(image, palette, naming.input_path.c_str(),
                     line.batch ? batch_picture_needs(line.flow.start) : PictureNeeds{});
    if (picture.status != PictureStatus::ok) {
        print_picture_failure(picture, naming.input_path, stdout, stderr);
        return exit_not_loaded;
    }
    if (quit_requested()) return exit_escaped;
    // A photo's first screen shows all of the window covered, not a
    // meaningless patch at zoom 1; a PCX file keeps the DOS start.
    line.flow.starts_at_fill =
        picture.format != PictureFormat::pcx &&
        (picture.original_width > greys_width || picture.original_height > greys_height);
    if (picture.reduced) {
        line.flow.original_width = picture.original_width;
        line.flow.original_height = picture.original_height;
    }
    // After the load, so a picture that cannot be read still says so first.
    if (const Outcome<> named = check_variable_name(naming.variable_name); !named)
        return refuse(named.reason);
    if (const std::optional<std::string> warning = variable_name_warning(naming.variable_name))
        std::fprintf(stderr, "tintcrop: warning: %s\n", warning->c_str());

    if (line.batch)
        return report_outcome(convert_without_screen(image, palette, picture, naming, line.flow), naming,
                              from);
    std::unique_ptr<Platform> chosen = choose_platform(line.scripted, std::move(steps));
    set_platform(chosen.get());
    install_quit_signals();
    const RunOutcome outcome = run_display_session(image, palette, naming, line.flow);
    // The entry can run again in the same process (the fuzzer does).
    set_platform(nullptr);
    return report_outcome(outcome, naming, from);
}

// --contact-sheet: every picture whose .85S is there after the batch
// (written now or kept from before), read back as --show reads it.
int write_batch_sheet(const CommandLine& line, const std::vector<BatchPicture>& plan) {
    const std::string shown = shown_name(line.contact_sheet);
    if (line.no_clobber) {
        if (const std::optional<std::string> there = find_existing_output(line.contact_sheet, "", "")) {
            std::printf("Kept %s: it exists, and --no-clobber keeps it\n", shown.c_str());
            std::fflush(stdout);
            return exit_written;
        }
    }
    std::vector<SheetPicture> pictures;
    for (const BatchPicture& picture : plan) {
        Ti85Picture read;
        if (read_85s_file(picture.output_path, read).status != Ti85ReadStatus::ok) continue;
        SheetPicture& entry = pictures.emplace_back();
        entry.levels = read.levels;
        entry.file_label = std::filesystem::path(picture.input_path).filename().string();
        entry.variable_name = read.variable_name;
    }
    const WriteResult sheet = write_contact_sheet(line.contact_sheet, pictures, line.flow.look == Look::lcd,
                                                  line.flow.greys.lcd_gamma);
    if (sheet.status == WriteStatus::ok) {
        std::printf("Wrote the contact sheet %s: %zu pictures\n", shown.c_str(), pictures.size());
        std::fflush(stdout);
        return exit_written;
    }
    std::printf("Error: Cannot write the contact sheet %s: %s\n", shown.c_str(), sheet.reason.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "tintcrop: %s: %s\n", shown.c_str(), sheet.reason.c_str());
    return exit_cannot_write;
}

// --batch: every picture as a single `--keys enter` run would convert it,
// into the folder, side by side.
int batch_run(CommandLine& line) {
    if (line.positional.empty())
        return refuse("--batch " + shown_name(line.batch_dir) + ": give the pictures to convert");
    if (line.scripted || !line.show_path.empty() || !line.flow.screenshot_dir.empty())
        return refuse("--batch frames without a window by --at and --zoom; it takes no --keys, --show or "
                      "--screenshots");
    const auto is_folder = [](const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    if (!is_folder(line.batch_dir))
        return refuse("--batch " + shown_name(line.batch_dir) + ": not a folder; make it first");
    const std::string preview_dir = line.flow.preview_path;
    if (!preview_dir.empty() && !is_folder(preview_dir))
        return refuse("--preview " + shown_name(preview_dir) +
                      ": with --batch, the folder for the previews; make it first");
    if (line.flow.start.zoom == FramingStart::Zoom::usual) line.flow.start.zoom = FramingStart::Zoom::fill;
    std::vector<std::string> notes;
    std::size_t skipped = 0;
    const std::vector<std::string> inputs = list_batch_inputs(line.positional, notes, &skipped);
    for (const std::string& note : notes) std::fprintf(stderr, "tintcrop: %s\n", note.c_str());
    const std::vector<BatchPicture> plan = plan_batch(line.batch_dir, inputs, line.names, preview_dir);
    if (!line.contact_sheet.empty()) {
        // The sheet is written last: it must not land on a picture or on
        // what the batch writes.
        const InputFiles pictures(inputs);
        bool clash = pictures.holds(line.contact_sheet);
        for (const BatchPicture& picture : plan)
            clash = clash || find_output_clash(line.contact_sheet, picture.output_path, "") ||
                    (!picture.preview_path.empty() &&
                     find_output_clash(line.contact_sheet, picture.preview_path, ""));
        if (clash)
            return refuse("--contact-sheet " + shown_name(line.contact_sheet) +
                          ": a picture of the batch, or a file it writes");
    }
    // What each picture is called, before anything is written.
    for (const BatchPicture& picture : plan)
        std::printf("%s -> %s\n", shown_name(picture.input_path).c_str(),
                    shown_name(picture.variable_name).c_str());
    std::fflush(stdout);
    line.scripted = true;
    BatchOptions options;
    options.jobs = line.jobs > 0 ? line.jobs : available_cores();
    options.skipped = skipped;
    if (line.no_clobber)
        options.kept = [](const BatchPicture& picture) {
            return find_existing_output(picture.output_path, picture.preview_path, "");
        };
    const BatchResult result = run_batch(plan, options, [&](const BatchPicture& picture) {
        line.flow.preview_path = picture.preview_path;
        return convert_picture(line, {picture.input_path, picture.output_path, picture.variable_name},
                               parse_key_script("enter").value, picture.input_path);
    });
    if (line.contact_sheet.empty() || result.exit_code == exit_escaped) return result.exit_code;
    return worse_exit(result.exit_code, write_batch_sheet(line, plan));
}

} // namespace

int tintcrop_main(int argc, char** argv) {
    // A file size limit must fail a write (EFBIG, reported like any other)
    // rather than kill the run and leave a temporary file behind.
    std::signal(SIGXFSZ, SIG_IGN);
    CommandLine line;
    if (const Outcome<> parsed = parse_command_line(argc, argv, line); !parsed)
        return usage_error(parsed.reason);
    if (line.help) {
        print_usage();
        print_options();
        return exit_written;
    }
    if (line.version) {
        std::printf("tintcrop %s\n", version_text);
        return exit_written;
    }
    std::vector<KeyStep> steps;
    if (line.scripted) {
        Result<std::vector<KeyStep>> script = parse_key_script(line.script);
        if (!script) return usage_error(script.reason);
        steps = std::move(script.value);
    }
    const Result<FramingStart> start = read_framing_start(line);
    if (!start) return refuse(start.reason);
    line.flow.start = start.value;
    replace_policy.keep_existing = line.no_clobber;
    if (line.batch) return batch_run(line);
    // Options that would change nothing are refused rather than ignored.
    if (line.jobs > 0)
        return refuse("--jobs " + std::to_string(line.jobs) + ": only a --batch runs pictures at once");
    if (line.names_given || !line.contact_sheet.empty())
        return refuse(std::string(line.names_given ? "--names" : "--contact-sheet") +
                      ": only a --batch names many pictures");
    const bool framed = !line.at.empty() || !line.zoom.empty() || !line.surround.empty();
    if (framed && (!line.show_path.empty() || !line.chart_path.empty()))
        return refuse(std::string(line.show_path.empty() ? "--chart" : "--show") +
                      " frames nothing; it takes no --at, --zoom or --surround");
    // The levels shown or charted are already levels: no picture to convert.
    if (line.converts && (!line.show_path.empty() || !line.chart_path.empty()))
        return refuse(
            std::string(line.show_path.empty() ? "--chart" : "--show") +
            " converts no picture; it takes no --brightness, --contrast, --gamma, --dither, --tone or "
            "--auto-levels");
    if (!line.show_path.empty()) return show_file(line, std::move(steps));
    if (!line.chart_path.empty()) return chart_file(line);
    if (line.positional.empty() || line.positional[0].find('?') != std::string::npos) {
        print_usage();
        std::fputs("tintcrop: for the picture formats and the options, run tintcrop --help\n", stderr);
        return exit_usage;
    }

    return convert_picture(line, work_out_names(line.positional), std::move(steps));
}

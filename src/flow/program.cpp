#include "flow/program.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "flow/key_script.h"
#include "flow/naming.h"
#include "flow/view.h"
#include "image/decode_picture.h"
#include "image/pcx.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "screen/screen.h"

namespace {

void print_usage() {
    std::fputs("TINTCROP v1.2  by the tintcrop developers\n\n", stdout);
    std::fputs("Grabs a portion of a 256-color PCX file and converts it to an 8-greyscale TI-85\n", stdout);
    std::fputs("picture stored in the .85S format.\n\n", stdout);
    std::fputs("Usage: TINTCROP pcxfile [outfile[.85S] [string_name]]\n", stdout);
    std::fflush(stdout);
}

void print_options() {
    std::fputs("\nOptions (before a --):\n"
               "  --keys SCRIPT      run without a window, holding keys as SCRIPT says:\n"
               "                     steps KEYS or KEYS*N; KEYS is . or names joined by +:\n"
               "                     esc enter b alt home up pageup left kp5 right down pagedown\n"
               "  --preview FILE     also write the captured 128x64 picture as a PNG\n"
               "  --screenshots DIR  write DIR/view.png and DIR/preview.png of the screens\n"
               "  --help             show this text\n"
               "  --version          show the version\n"
               "\nKeys: arrows pan (Alt: finely), Page Up/Down zoom, Home resets, keypad 5\n"
               "centres, B toggles the surround, Enter captures, Esc quits; F11 fullscreen.\n",
               stdout);
    std::fflush(stdout);
}

struct CommandLine {
    std::vector<std::string> positional;
    bool help = false;
    bool version = false;
    bool scripted = false;
    std::string script;
    FlowOptions flow;
};

// Options are recognised before a "--"; everything else is positional.
bool parse_command_line(int argc, char** argv, CommandLine& line, std::string& error) {
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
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
        auto take_value = [&]() -> bool {
            if (has_value) return true;
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        if (name == "--help" && !has_value) {
            line.help = true;
        } else if (name == "--version" && !has_value) {
            line.version = true;
        } else if (name == "--keys") {
            if (!take_value()) return false;
            line.scripted = true;
            line.script = value;
        } else if (name == "--preview") {
            if (!take_value()) return false;
            line.flow.preview_path = value;
        } else if (name == "--screenshots") {
            if (!take_value()) return false;
            line.flow.screenshot_dir = value;
        } else {
            error = "unknown option " + name;
            return false;
        }
    }
    return true;
}

int report_load_failure(LoadStatus status, const std::string& path) {
    switch (status) {
    case load_no_memory: std::printf("Insufficient memory to load %s\n", path.c_str()); break;
    case load_too_large: std::fputs("Input file too large - max uncompressed size is 64K\n", stdout); break;
    case load_cannot_open: std::printf("Cannot open input file %s\n", path.c_str()); break;
    default: std::printf("Error: %s is not a valid 256-color PCX file\n", path.c_str()); break;
    }
    std::fflush(stdout);
    return exit_not_loaded;
}

int usage_error(const std::string& error) {
    std::fprintf(stderr, "tintcrop: %s\n", error.c_str());
    print_usage();
    return exit_usage;
}

// From the framing view to the end of the run, on the platform in use.
int run_view_and_capture(Image& image, Palette& palette, const Naming& naming, const FlowOptions& options) {
    ViewState state;
    switch (run_framing_view(image, palette, state, options)) {
    case ViewOutcome::escaped: return exit_escaped;
    case ViewOutcome::no_display:
        std::fprintf(stderr, "tintcrop: cannot open a window: %s (for a run without a display, use --keys SCRIPT)\n",
                     video_mode_error());
        return exit_no_display;
    case ViewOutcome::captured: break;
    }
    return run_grey_capture(image, palette, state, naming, options);
}

} // namespace

int tintcrop_main(int argc, char** argv) {
    Image image;
    CommandLine line;
    std::string error;
    if (!parse_command_line(argc, argv, line, error)) return usage_error(error);
    if (line.help) {
        print_usage();
        print_options();
        return exit_written;
    }
    if (line.version) {
        std::printf("tintcrop %s\n", TINTCROP_VERSION);
        return exit_written;
    }
    std::vector<HeadlessPlatform::Step> steps;
    if (line.scripted && !parse_key_script(line.script, steps, error)) return usage_error(error);
    if (line.positional.empty() || line.positional[0].find('?') != std::string::npos) {
        print_usage();
        return exit_usage;
    }

    const Naming naming = work_out_names(line.positional);
    Palette palette{};
    // By content: the common formats to their decoders, anything else to the PCX reader.
    if (sniff_picture_file(naming.input_path.c_str()) != PictureFormat::other) {
        const PictureResult picture = load_picture(image, palette, naming.input_path.c_str());
        if (picture.status != PictureStatus::loaded) {
            print_picture_failure(picture, naming.input_path, stdout, stderr);
            return exit_not_loaded;
        }
    } else if (LoadStatus status = load_pcx(image, naming.input_path.c_str(), 1, palette); status != load_ok) {
        return report_load_failure(status, naming.input_path);
    }

    std::unique_ptr<Platform> chosen;
    if (line.scripted) {
        auto headless = std::make_unique<HeadlessPlatform>();
        headless->set_script(std::move(steps));
        chosen = std::move(headless);
    } else {
        chosen = make_sdl_platform();
    }
    set_platform(chosen.get());
    install_quit_signals();
    const int code = run_view_and_capture(image, palette, naming, line.flow);
    // The entry can run again in the same process (the fuzzer does).
    set_platform(nullptr);
    return code;
}

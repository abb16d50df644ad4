#pragma once
// The command line as two tables: the options (name, whether it takes a
// value, which group it belongs to, what it sets, its words in --help) and
// the modes (convert, batch, show, chart, send), each with the groups of
// options it refuses and the words it refuses them in. Parsing fills a
// CommandLine; a refusal of an option a mode cannot use is made by one rule
// from both tables, and --help lists the options from the first, so a new
// option or mode is a row, and its refusals and help follow.

#include <optional>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/send_run.h"
#include "base/result.h"
#include "ui/run_outcome.h"

// Options that a mode may refuse together, as one bit each.
enum OptionGroup : unsigned {
    group_none = 0,
    group_framing = 1u << 0,    // where the view starts
    group_converting = 1u << 1, // how a picture becomes greys
    group_sending = 1u << 2,    // a send after the run
    group_batch = 1u << 3,      // only a batch uses them
    group_window = 1u << 4,     // what a window shows or is driven by
    group_preview = 1u << 5,    // the 128x64 PNG beside the run's file
};

struct CommandLine {
    std::vector<std::string> positional;
    bool help = false;
    bool version = false;
    bool scripted = false;
    std::string script;
    std::string show_path;  // --show: a .85S file to check and show
    std::string chart_path; // --chart: where to write the calibration chart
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
    std::string contact_sheet;
    bool look_given = false;
    bool dither_given = false;
    bool tone_given = false;
    // --send CABLE, --send-wait S and --calc MODEL, as given.
    bool send = false;
    std::string send_cable, send_wait, calc;
    // Each option given (a flag, or a value that is not empty), in the
    // order given.
    std::vector<std::string> given;

    bool gave(const std::string& name) const;
    bool gave_any(unsigned groups) const;
};

// An option as --help lists it: its names and value ("-h, --help",
// "--zoom Z|fit|fill"), and its words, whose lines are split by '\n'.
// Words made from other tables stand as {key names}, {zoom min},
// {zoom max} and {dithers}, which --help fills in.
struct OptionHelp {
    std::string shown;
    const char* words;
};

// Every option, in the order of --help.
std::vector<OptionHelp> options_help();

// Options are recognised before a "--"; everything else is positional. A
// failure says what is wrong in one line.
Outcome<> parse_command_line(int argc, char** argv, CommandLine& line);

// Once the picture is read: its tone unless --tone was given, that tone's
// dithering unless --dither was, and the tone's look unless --look was.
// Parsing settles as for a picture kept at its exact colours.
void settle_for_picture(CommandLine& line, bool photo);

enum class Mode { convert, batch, show, chart, send };

// The mode the command line asks for: --batch, then --show, then --chart,
// then --send with calculator files, else converting a picture.
Mode choose_mode(const CommandLine& line);

// Why the mode cannot take an option given, in one line, or nothing.
std::optional<std::string> refused_options(Mode mode, const CommandLine& line);

// --at, --zoom and --surround into where the view starts; a failure with
// one line saying what is wrong.
Result<FramingStart> read_framing_start(const CommandLine& line);
// The refusal of a --zoom outside lowest..zoom_given_max, where lowest is
// the picture's (given_zoom_min), known once it is loaded.
std::string zoom_range_refusal(const std::string& zoom, Fixed16 lowest);
// The refusal of a --at that a picture kept at its own size cannot hold
// (anchor_fits_own_pixels), known once it is loaded.
std::string anchor_range_refusal(const std::string& at);

// --send, --send-wait and --calc, checked before anything is read or written.
Result<SendRequest> read_send_request(const CommandLine& line);

// The extension a run's outputs get unless told: the calculator's string file.
const char* default_extension(const CommandLine& line);

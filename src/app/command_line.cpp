/*
 * Turns argv into a CommandLine, then answers questions about it: which mode runs, which given
 * option that mode refuses, and what framing and send settings the kept strings mean. Parsing
 * looks each option up in one static table and calls that row's setter, which checks the value or
 * just stores it; long options also go into `given`, which the refusals read later. Parsing must
 * come first, since the later functions read only the filled CommandLine. settle_for_picture runs
 * at the end of parsing and again once a picture's kind is known, relying on the marks the setters
 * left. Bad input comes back as one line of text, and the first failure ends the work.
 */
#include "app/command_line.h"

#include <algorithm>
#include <iterator>

#include "app/reporter.h"
#include "capture/framing_numbers.h"
#include "image/decode/decode_picture.h"
#include "image/greys/greys.h"
#include "outputs/shown_name.h"

namespace {

// Decides in parse_command_line whether the next argument is consumed as a value, and which
// message an unwanted `=value` gets: `--help=x` is an unknown option, `--auto-levels=x` takes no
// value.
enum class Takes {
    nothing,      // a flag; a value makes it an unknown option
    nothing_said, // a flag that says it takes no value when given one
    value,
};

// The setter is a plain function pointer, so it can hold no state; it is passed the option's name
// so that one function can serve several rows. A row in group_batch must fill `batch_does`,
// because refused_options appends it to a string without a null test.
struct OptionRow {
    const char* name;
    Takes takes;
    // A bit mask tested with `&`. group_none is 0 and matches no mask, so no mode refuses such a
    // row by its group.
    unsigned group;
    // What it sets; a failure is the line the user reads.
    Outcome<> (*set)(CommandLine& line, const std::string& name, const std::string& value);
    // What --help shows after the name (nullptr for a flag), and its words
    // there (see OptionHelp).
    const char* value_words;
    const char* help_words;
    // For an option only a batch uses: what a batch does with it.
    const char* batch_does = nullptr;
    // The one-letter form, read before anything else and never counted as given.
    const char* short_name = nullptr;
};

Outcome<> needs_value(const std::string& name) { return failure("option " + name + " needs a value"); }

// Serves all the rows about greys, telling them apart by name. `--auto-levels` has no value to
// parse, so it leaves before set_grey_option.
Outcome<> set_grey(CommandLine& line, const std::string& name, const std::string& value) {
    if (name == "--auto-levels") {
        set_grey_flag(line.flow.greys, name);
        return {};
    }
    const GreyOptionResult set = set_grey_option(line.flow.greys, name, value);
    if (!set) return failure(set.reason);
    // The marks are made only after the value was accepted, and the `||` keeps them: a later
    // `--gamma` must not clear what an earlier `--tone` set. settle_grey_options takes them to
    // know which settings the user chose.
    line.dither_given = line.dither_given || name == "--dither";
    line.tone_given = line.tone_given || name == "--tone";
    return {};
}

// An empty value is no value: keep it apart from "not given".
Outcome<> set_framing(CommandLine& line, const std::string& name, const std::string& value) {
    (name == "--at" ? line.at : name == "--zoom" ? line.zoom : line.surround) = value;
    // read_framing_start takes an empty string as the option not being there, so `--zoom=` would
    // pass silently if it were not stopped here.
    if (value.empty()) return needs_value(name);
    return {};
}

Outcome<> set_jobs(CommandLine& line, const std::string&, const std::string& value) {
    // The tests run in this order to protect std::stoi, which throws on text without digits and on
    // numbers too large for an int: at most four digits reach it. Signs are refused as non-digits,
    // `0012` gives 12, and `0` is refused because a stored 0 means one a core.
    if (value.empty() || value.size() > 4 || value.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(value) < 1)
        return failure("--jobs " + value + ": give a number of pictures at once from 1 to 9999");
    line.jobs = std::stoi(value);
    return {};
}

Outcome<> set_look(CommandLine& line, const std::string&, const std::string& value) {
    if (value != "classic" && value != "lcd") return failure("--look " + value + ": not one of classic, lcd");
    line.flow.look = value == "lcd" ? Look::lcd : Look::classic;
    // Without this mark settle_for_picture would replace the look with the tone's own.
    line.look_given = true;
    return {};
}

Outcome<> set_names(CommandLine& line, const std::string&, const std::string& value) {
    if (value != "typeable" && value != "as-is")
        return failure("--names " + value + ": not one of typeable, as-is");
    line.names = value == "as-is" ? BatchNames::as_is : BatchNames::typeable;
    return {};
}

// Unlike the options stored through keep_value, this one refuses an empty value, so
// `--contact-sheet=` fails instead of reading as no sheet asked for.
Outcome<> set_contact_sheet(CommandLine& line, const std::string& name, const std::string& value) {
    if (value.empty()) return needs_value(name);
    line.contact_sheet = value;
    return {};
}

// An option whose value is kept as given, and that may mark itself given.
template <std::string CommandLine::*text, bool CommandLine::*mark = nullptr>
Outcome<> keep_value(CommandLine& line, const std::string&, const std::string& value) {
    line.*text = value;
    // The mark records the option even when its text is empty: `--batch=` still makes choose_mode
    // pick the batch, while `--chart=`, which has no mark, leaves chart_path empty and is passed
    // over. `if constexpr` drops the line for rows without a mark, whose member pointer is null.
    if constexpr (mark != nullptr) line.*mark = true;
    return {};
}

// The same for a string inside `line.flow`; a member pointer names a member of one class, so
// FlowOptions needs its own template.
template <std::string FlowOptions::*text>
Outcome<> keep_flow_value(CommandLine& line, const std::string&, const std::string& value) {
    line.flow.*text = value;
    return {};
}

// Each flag gets its own instance, whose address fits the table's function pointer. It cannot
// fail.
template <bool CommandLine::*flag>
Outcome<> set_flag(CommandLine& line, const std::string&, const std::string&) {
    line.*flag = true;
    return {};
}

// In the order of --help, one row an option with its words there; a
// group's names are listed in this order.
const OptionRow options[] = {
    {"--keys", Takes::value, group_window, keep_value<&CommandLine::script, &CommandLine::scripted>, "SCRIPT",
     "run without a window, holding keys as SCRIPT says:\n"
     "steps KEYS or KEYS*N; KEYS is . or names joined by +:\n"
     "{key names}"},
    {"--at", Takes::value, group_framing, set_framing, "X,Y|auto",
     "start with picture pixel X,Y at the window's centre, or\n"
     "(auto) with the window on the subject: what draws the\n"
     "eye (detail on a plain surround, strong colour, skin);\n"
     "the centre when nothing stands out; X and Y from -32768\n"
     "to 32767 up to 2048x1024 (every PCX file)"},
    {"--zoom", Takes::value, group_framing, set_framing, "Z|fit|fill",
     "start at zoom Z ({zoom min} to {zoom max};\n"
     "over 2048x1024 from what shows it whole), fitted to\n"
     "the window or filling it (the picture covers it all)"},
    {"--surround", Takes::value, group_framing, set_framing, "dark|bright",
     "start with that surround (B toggles it)"},
    {"--brightness", Takes::value, group_converting, set_grey, "N",
     "add N (-63..63) to the 0..63 brightness before the greys"},
    {"--contrast", Takes::value, group_converting, set_grey, "F",
     "spread the greys around the middle by F (0.25..4)"},
    {"--gamma", Takes::value, group_converting, set_grey, "G",
     "lighten (G > 1) or darken (G < 1) the mid-tones (0.25..4)"},
    {"--dither", Takes::value, group_converting, set_grey, "MODE", "{dithers}\n{tone dithers}"},
    {"--tone", Takes::value, group_converting, set_grey, "classic|lcd",
     "the DOS greys, or linear light placed on the LCD's levels;\n"
     "default: lcd for a photo (over 256 colours, reduced, or\n"
     "any JPEG), classic for PCX files and pictures of exact\n"
     "colours"},
    {"--auto-levels", Takes::nothing_said, group_converting, set_grey, nullptr,
     "stretch the window's darkest 0.5% to 0, lightest to 7"},
    // The LCD's gamma paints levels already made: it converts nothing.
    {"--lcd-gamma", Takes::value, group_none, set_grey, "G",
     "the LCD's level k shows (k/7)^G of its range (0.25..4)"},
    {"--look", Takes::value, group_none, set_look, "classic|lcd",
     "paint the levels as the DOS greys or the LCD's colours\n"
     "(default: the tone's own)"},
    {"--chart", Takes::value, group_none, keep_value<&CommandLine::chart_path>, "FILE.85S",
     "write a chart to find your LCD's --lcd-gamma"},
    {"--show", Takes::value, group_window, keep_value<&CommandLine::show_path>, "FILE.85S",
     "check a .85S picture file and show it (with --preview:\n"
     "write its PNG instead, no window needed)"},
    {"--preview", Takes::value, group_preview, keep_flow_value<&FlowOptions::preview_path>, "FILE",
     "also write the captured 128x64 picture as a PNG (with\n"
     "--batch: a folder, one PNG a picture, named as its .85S)"},
    {"--screenshots", Takes::value, group_window, keep_flow_value<&FlowOptions::screenshot_dir>, "DIR",
     "write DIR/view.png and DIR/preview.png of the screens"},
    {"--batch", Takes::value, group_none, keep_value<&CommandLine::batch_dir, &CommandLine::batch>, "DIR",
     "convert every PICTURE (a folder: the pictures in it) into\n"
     "DIR without a window, framed by --at and --zoom (fill\n"
     "by default), on all cores; the exit code is the worst,\n"
     "in the order 0, 1, 4, 3, 255, 2"},
    {"--jobs", Takes::value, group_batch, set_jobs, "N",
     "with --batch: at most N pictures at once (default: cores)", "runs pictures at once"},
    {"--names", Takes::value, group_batch, set_names, "typeable|as-is",
     "with --batch: names the calculator can type, made\n"
     "from each file's own name (default), or cut as a single\n"
     "run cuts them",
     "names many pictures"},
    {"--contact-sheet", Takes::value, group_batch, set_contact_sheet, "FILE.png",
     "with --batch: one PNG of every picture, labelled\n"
     "with its file and variable name, in the look asked",
     "names many pictures"},
    {"--no-clobber", Takes::nothing, group_none, set_flag<&CommandLine::no_clobber>, nullptr,
     "never replace an existing file: fail with exit 4 instead\n"
     "(a batch counts the picture as kept and goes on)"},
    {"--send", Takes::value, group_sending, keep_value<&CommandLine::send_cable, &CommandLine::send>, "CABLE",
     "send what was written to the calculator (or, given .85S,\n"
     ".85i, .86S or .86i files and no picture, those files):\n"
     "silverlink, graylink[:PORT], blacklink[:PORT],\n"
     "parallel[:PORT] or tilem[:PORT] (an emulator; port 2)"},
    {"--send-wait", Takes::value, group_none, keep_value<&CommandLine::send_wait>, "S",
     "wait S seconds for the calculator to answer (default 60)"},
    {"--calc", Takes::value, group_sending, keep_value<&CommandLine::calc>, "ti85|ti86",
     "the calculator: a batch writes .85S or .86S files for it"},
    {"--help", Takes::nothing, group_none, set_flag<&CommandLine::help>, nullptr, "show this text", nullptr,
     "-h"},
    {"--version", Takes::nothing, group_none, set_flag<&CommandLine::version>, nullptr, "show the version",
     nullptr, "-V"},
};

// Matches the whole long name, without any `=value`; abbreviations are not found. The pointer
// leads into the static table, so it stays valid and nobody frees it.
const OptionRow* find_option(const std::string& name) {
    const auto row = std::find_if(std::begin(options), std::end(options),
                                  [&](const OptionRow& option) { return option.name == name; });
    return row == std::end(options) ? nullptr : row;
}

const OptionRow* find_short_option(const std::string& name) {
    const auto row = std::find_if(std::begin(options), std::end(options), [&](const OptionRow& option) {
        // The null test must come first: most rows have no short name, and comparing a std::string
        // with a null pointer is undefined.
        return option.short_name != nullptr && option.short_name == name;
    });
    return row == std::end(options) ? nullptr : row;
}

// A group of options a mode cannot use, and how it says so: "MODE WHAT;
// it takes no --a, --b or --c" (or `instead` of the names). Without `what`,
// each option says what only a batch does with it.
struct Refusal {
    unsigned groups;
    const char* what;
    const char* instead = nullptr;
};

struct ModeRow {
    Mode mode;
    const char* name;              // as the messages name it
    std::vector<Refusal> refusals; // checked in this order
};

// The null `what` sends refused_options down its second path, where the message names the one
// option given instead of the whole group.
const Refusal only_batch{group_batch, nullptr};
const Refusal no_send{group_sending, "sends nothing"};
const Refusal no_framing{group_framing, "frames nothing"};
// The levels shown or charted are already levels: no picture to convert.
const Refusal no_converting{group_converting, "converts no picture"};

const ModeRow modes[] = {
    {Mode::convert, "", {only_batch}}, // its refusals need no name
    {Mode::batch, "--batch", {{group_window, "frames without a window by --at and --zoom"}}},
    {Mode::show, "--show", {no_send, only_batch, no_framing, no_converting}},
    {Mode::chart, "--chart", {no_send, only_batch, no_framing, no_converting}},
    {Mode::send,
     "--send with calculator files",
     {only_batch,
      {group_window | group_preview | group_framing | group_converting, "sends them as they are",
       "picture options"}}},
};

// The search result is dereferenced without a test, so each Mode must have a row in `modes`;
// adding an enumerator means adding its row too.
const ModeRow& mode_row(Mode mode) {
    return *std::find_if(std::begin(modes), std::end(modes),
                         [&](const ModeRow& row) { return row.mode == mode; });
}

// "--a, --b or --c": the group's options, in the table's order.
std::string option_names(unsigned groups) {
    std::vector<std::string> names;
    for (const OptionRow& option : options)
        if (option.group & groups) names.emplace_back(option.name);
    return or_list(names);
}

} // namespace

std::vector<OptionHelp> options_help() {
    std::vector<OptionHelp> lines;
    for (const OptionRow& option : options) {
        std::string shown = option.short_name != nullptr ? std::string(option.short_name) + ", " : "";
        shown += option.name;
        if (option.value_words != nullptr) shown += std::string(" ") + option.value_words;
        // The words are a pointer to a string literal, not a copy, and still hold their
        // placeholders in braces.
        lines.push_back({shown, option.help_words});
    }
    return lines;
}

// Takes the long name with its dashes, as in `--zoom`, because parsing stores it that way. The
// short forms are never stored, so `-h` does not make `--help` count as given.
bool CommandLine::gave(const std::string& name) const {
    return std::find(given.begin(), given.end(), name) != given.end();
}

bool CommandLine::gave_any(unsigned groups) const {
    return std::any_of(given.begin(), given.end(), [&](const std::string& name) {
        // The group is looked up again by name, since `given` holds names alone. The null test
        // covers a name that is not in the table, as `given` is a public member.
        const OptionRow* row = find_option(name);
        return row != nullptr && (row->group & groups) != 0;
    });
}

// Fills `line` as it goes, so after a failure it holds the options read up to then and has not
// been settled. Starts at 1 because argv[0] is the program.
Outcome<> parse_command_line(int argc, char** argv, CommandLine& line) {
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Short forms stop being recognised after `--`, like the long ones. The setter's result is
        // dropped, which holds only while the rows with a short name are flags set by set_flag.
        if (const OptionRow* row = options_done ? nullptr : find_short_option(arg)) {
            row->set(line, row->name, "");
            continue;
        }
        // The length test sends `-`, `--` and unknown forms such as `-x` here, so a word with a
        // single dash becomes positional rather than an unknown option. The first `--` is
        // swallowed; a second one is kept as a positional argument.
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
        // Splits at the first `=` only, so `--preview=a=b.png` gives the value `a=b.png`.
        if (std::size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        }
        const OptionRow* row = find_option(name);
        if (row == nullptr || (row->takes == Takes::nothing && has_value))
            return failure("unknown option " + shown_name(name));
        if (row->takes == Takes::nothing_said && has_value)
            return failure("option " + name + " takes no value");
        if (row->takes == Takes::value && !has_value) {
            if (i + 1 >= argc) return needs_value(name);
            // The next word is taken whatever it looks like. That lets `--brightness -10` work,
            // and it also means `--zoom --batch` makes `--batch` the zoom text.
            value = argv[++i];
        }
        // An empty value does not count as given: `--preview=` is not refused by a mode that takes
        // no preview. An option repeated is listed twice, which the lookups do not mind.
        if (row->takes != Takes::value || !value.empty()) line.given.push_back(name);
        if (const Outcome<> set = row->set(line, name, value); !set) return set;
    }
    // Must wait for the loop to end, since `--tone`, `--dither` and `--look` may come in any order
    // and their marks are complete only now.
    settle_for_picture(line, false);
    return {};
}

// Can run again with another answer because it reads the given marks and never sets them: what the
// first call chose by default is chosen afresh, what the user chose stays.
void settle_for_picture(CommandLine& line, bool photo) {
    line.flow.picture_tone = picture_tone(photo);
    // Must precede the look, which is taken from the tone settled here.
    settle_grey_options(line.flow.greys, line.dither_given, line.tone_given, line.flow.picture_tone);
    // The LCD tone is made to be seen in the LCD's colours.
    if (!line.look_given) line.flow.look = line.flow.greys.tone == Tone::lcd ? Look::lcd : Look::classic;
}

Mode choose_mode(const CommandLine& line) {
    // Batch is tested first, so `--batch DIR --show FILE` becomes a batch, and refused_options
    // then rejects `--show` as a window option.
    if (line.batch) return Mode::batch;
    if (!line.show_path.empty()) return Mode::show;
    if (!line.chart_path.empty()) return Mode::chart;
    // Only the first positional argument decides, and the empty test guards that access. With a
    // picture first, `--send` stays in convert mode and the send follows the conversion.
    if (line.send && !line.positional.empty() && kind_of_path(line.positional[0])) return Mode::send;
    return Mode::convert;
}

std::optional<std::string> refused_options(Mode mode, const CommandLine& line) {
    const ModeRow& row = mode_row(mode);
    // Only the first refusal that applies is reported, so the order in the mode's row decides
    // which message the user sees.
    for (const Refusal& refusal : row.refusals) {
        if (refusal.what != nullptr) {
            // `--show a.85S --calc ti86` gets "--show sends nothing; it takes no --send or
            // --calc": one given option is enough, and the message lists its whole group.
            if (!line.gave_any(refusal.groups)) continue;
            return std::string(row.name) + " " + refusal.what + "; it takes no " +
                   (refusal.instead != nullptr ? refusal.instead : option_names(refusal.groups));
        }
        // Walks the table, not the order typed: with `--names as-is --jobs 04` in a single run,
        // `--jobs` comes first and the line reads "--jobs 4: only a --batch runs pictures at
        // once".
        for (const OptionRow& option : options) {
            if (!(option.group & refusal.groups) || !line.gave(option.name)) continue;
            std::string given = option.name;
            // The number as read, without its leading zeros.
            if (option.name == std::string("--jobs")) given += " " + std::to_string(line.jobs);
            return given + ": only a " + mode_row(Mode::batch).name + " " + option.batch_does;
        }
    }
    return std::nullopt;
}

// Takes the text the user typed, because the parsed zoom may have been cut to just above the
// maximum and would print as a number never given.
std::string zoom_range_refusal(const std::string& zoom, Fixed16 lowest) {
    return "--zoom " + zoom + ": out of range; the zoom goes from " + format_zoom(lowest) + " to " +
           format_zoom(zoom_given_max) + ", or fit or fill";
}

std::string anchor_range_refusal(const std::string& at) {
    return "--at " + at + ": out of range; for a picture within " + std::to_string(picture_fit_width) + "x" +
           std::to_string(picture_fit_height) + " each number goes from " + std::to_string(own_anchor_min) +
           " to " + std::to_string(own_anchor_max);
}

// Checks `--at`, then `--zoom`, then `--surround`, and reports only the first that is wrong. An
// option not given leaves the FramingStart defaults alone.
Result<FramingStart> read_framing_start(const CommandLine& line) {
    FramingStart start;
    if (line.at == "auto") {
        start.at_subject = true;
    } else if (!line.at.empty()) {
        const Result<Anchor> at = parse_anchor(line.at);
        if (!at) return failure("--at " + line.at + ": " + at.reason + ", or auto");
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
        // The range depends on the picture's size: checked after the load,
        // where anything above it still reads as above it.
        start.zoom = FramingStart::Zoom::given;
        // The minimum is taken in 64 bits before the cast; narrowing a huge zoom directly could
        // wrap it into the allowed range. Anything too large becomes zoom_given_max + 1, which the
        // check in convert_picture still refuses.
        start.given_zoom = static_cast<Fixed16>(std::min<std::int64_t>(zoom, zoom_given_max + 1));
    }
    if (!line.surround.empty()) {
        if (line.surround != "dark" && line.surround != "bright")
            return failure("--surround " + line.surround + ": give dark or bright");
        start.bright_surround = line.surround == "bright";
    }
    return start;
}

// Any text but `ti86`, empty included, gives `.85S`; it is read_send_request that rejects a model
// it does not know.
const char* default_extension(const CommandLine& line) { return line.calc == "ti86" ? ".86S" : ".85S"; }

Result<SendRequest> read_send_request(const CommandLine& line) {
    SendRequest request;
    // Read before the test for `--send`, because a batch uses `--calc` to pick its file type even
    // when nothing is sent.
    if (!line.calc.empty()) {
        const Result<Calculator> calculator = parse_calculator(line.calc);
        if (!calculator) return failure(calculator.reason);
        request.calculator = calculator.value;
    }
    if (!line.send) {
        // `--send-wait` belongs to no group, so refused_options cannot catch it without a
        // `--send`; this is where that is said.
        if (!line.send_wait.empty()) return failure("--send-wait waits for a --send; give one");
        return request;
    }
    // Reached with an empty cable too: `--send=` sets the send mark, so the empty text goes to
    // parse_cable instead of passing as no send.
    const Result<CableChoice> cable = parse_cable(line.send_cable);
    if (!cable) return failure(cable.reason);
    request.cable = cable.value;
    if (!line.send_wait.empty()) {
        const Result<int> wait = parse_send_wait(line.send_wait);
        if (!wait) return failure(wait.reason);
        request.settings.wait_seconds = wait.value;
    }
    return request;
}

#include "app/program.h"

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/help_text.h"
#include "app/key_script.h"
#include "app/modes.h"
#include "app/reporter.h"
#include "base/replace_file.h"
#include "base/version.h"

namespace {

// A command line that cannot be read: the line, then the DOS usage.
int usage_error(const std::string& error) {
    tell(error);
    print_usage();
    return exit_usage;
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
        say(std::string("tintcrop ") + version_text);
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
    const Result<SendRequest> request = read_send_request(line);
    if (!request) return refuse(request.reason);
    const Mode mode = choose_mode(line);
    // The batch says first that it has no pictures.
    if (mode == Mode::batch) return run_batch_mode(line, request.value);
    // Options that would change nothing are refused rather than ignored.
    if (const std::optional<std::string> refused = refused_options(mode, line)) return refuse(*refused);
    switch (mode) {
    case Mode::show: return run_show(line, std::move(steps));
    case Mode::chart: return run_chart(line);
    // Calculator files and no picture: they are what is sent.
    case Mode::send: return send_files(request.value, line.positional);
    case Mode::batch:
    case Mode::convert: break;
    }
    if (line.positional.empty() || line.positional[0].find('?') != std::string::npos) {
        print_usage();
        tell("for the picture formats and the options, run tintcrop --help");
        return exit_usage;
    }
    return run_convert(line, request.value, std::move(steps));
}

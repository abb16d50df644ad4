/*
 * Checks and sends calculator files in two phases. The first reads each path into a LinkVariable
 * and returns at the first file that cannot go, before the link is used. The second hands the
 * whole list to send_variables, whose two callbacks print the progress and note which file is
 * under way. A failed send is then worded from the link's reason plus advice, and its status
 * becomes the exit code.
 */
#include "app/send_run.h"

#include "app/exit_codes.h"
#include "app/reporter.h"
#include "outputs/shown_name.h"

namespace {

// A missing cable and a failed link share one exit code, which is also the answer for a value
// outside the listed ones.
int exit_for(SendStatus status) {
    switch (status) {
    case SendStatus::ok: return exit_written;
    case SendStatus::refused: return exit_send_refused;
    case SendStatus::out_of_memory: return exit_calc_memory;
    case SendStatus::timeout: return exit_send_timeout;
    case SendStatus::interrupted: return exit_send_interrupted;
    case SendStatus::no_cable:
    case SendStatus::link_failed: return exit_no_cable;
    }
    return exit_no_cable;
}

// What to do about it, after the library's or the link's words.
std::string advice(SendStatus status, const SendRequest& request) {
    // Each text starts with its own space or semicolon because it is appended straight to the
    // reason; a status without advice adds nothing.
    switch (status) {
    case SendStatus::timeout:
        return " within " + std::to_string(request.settings.wait_seconds) +
               " seconds; is the cable in, and the calculator on and in receive mode?";
    case SendStatus::out_of_memory: return "; delete something on it and send again";
    case SendStatus::no_cable:
        return "; is the cable (" + cable_name(request.cable) + ") plugged in, and may this user use it?";
    default: return "";
    }
}

} // namespace

// The match is exact, so "TI85" is refused.
Result<Calculator> parse_calculator(const std::string& text) {
    if (text == "ti85") return Calculator::ti85;
    if (text == "ti86") return Calculator::ti86;
    return failure("--calc " + text + ": give ti85 or ti86");
}

Result<int> parse_send_wait(const std::string& text) {
    // The order matters: the length and digit tests run before stoi, which would throw on text
    // without digits or on a number too large for int. "0060" gives 60, while "0" and "3601" fail
    // on the range.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) < 1 || std::stoi(text) > 3600)
        return failure("--send-wait " + text + ": give whole seconds from 1 to 3600");
    return std::stoi(text);
}

int send_files(const SendRequest& request, const std::vector<std::string>& paths) {
    // Each path adds exactly one entry or ends the run, so variables[i] and paths[i] are the same
    // file; the callbacks below rely on that.
    std::vector<LinkVariable> variables;
    for (const std::string& path : paths) {
        const CalcReadResult read = read_calc_file(path);
        if (!read.ok()) {
            return fail(exit_not_loaded,
                        "Error: " + shown_name(path) +
                            " is not a readable calculator picture; nothing was sent",
                        shown_name(path) + ": " + read.reason);
        }
        // The link takes a name as a C string, and the calculator cannot address an empty one.
        const std::string& name = read.file.variable_name;
        // A zero byte inside the name would end the C string early, and the variable would go out
        // under a shorter name.
        if (name.empty() || name.find('\0') != std::string::npos) {
            return fail(exit_not_loaded, "Error: " + shown_name(path) + " cannot be sent; nothing was sent",
                        shown_name(path) + ": the variable's name is " +
                            (name.empty() ? "empty" : "cut by a zero byte"));
        }
        const Calculator calculator = calculator_of(read.file.kind);
        // Without --calc the first file decides: it is compared with itself and passes, and later
        // ones must match it. A TI-85 file followed by a TI-86 file is refused at the second.
        const Calculator wanted =
            request.calculator.value_or(variables.empty() ? calculator : variables[0].model);
        if (calculator != wanted) {
            return refuse(shown_name(path) + ": a " + calculator_name(calculator) +
                          " file, and the files go to a " + calculator_name(wanted) + "; nothing was sent");
        }
        variables.push_back({calculator, read.file.variable_name, read.file.type, read.file.data});
    }
    const std::string over = cable_name(request.cable);
    std::size_t offered = 0; // the file being offered when a failure came
    // The callbacks capture locals by reference, so they are valid only during this call. The
    // first runs as a file is offered, the second once it has been sent.
    const SendResult result = send_variables(
        request.cable, variables, request.settings,
        [&](std::size_t i) {
            // Kept outside the callback so that the failure report below can name this file.
            offered = i;
            const LinkVariable& v = variables[i];
            if (v.model == Calculator::ti85)
                say("Put the TI-85 in receive mode ([2nd] [LINK], RECV): sending " + shown_name(paths[i]) +
                    " (variable " + shown_name(v.name) + ") over " + over + "...");
            else
                say("Sending " + shown_name(paths[i]) + " (variable " + shown_name(v.name) +
                    ") to the TI-86 over " + over + "...");
        },
        [&](std::size_t i) {
            say("Sent " + shown_name(paths[i]) + " to the " + calculator_name(variables[i].model) +
                ": variable " + shown_name(variables[i].name));
        });
    if (result.ok()) return exit_written;
    const std::string why = result.reason + advice(result.status, request);
    // Before the first offer nothing was sent; later, the files before this one were.
    const std::string what = shown_name(paths[offered]);
    // The 0 is ignored: fail is used here only to print both lines, and exit_for picks the code.
    fail(0, "Error: " + what + " was not sent: " + why, what + ": --send " + over + ": " + why);
    return exit_for(result.status);
}

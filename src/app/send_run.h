#pragma once
// --send: the calculator files of a run (or given by name) checked by our
// reader, then sent over the cable, with what the user reads on the way:
// the receive-mode prompt before each TI-85 file, a line for each file the
// calculator acknowledged, and for a failure one line on standard output
// and the reason on standard error. Returns the program's exit code.
#include <optional>
#include <string>
#include <vector>

#include "calcfile/calc_file.h"
#include "platform/calc_link.h"

struct SendRequest {
    CableChoice cable;
    SendSettings settings;
    std::optional<Calculator> calculator; // --calc: the files must be for it
};

// "ti85" or "ti86"; a failure names them.
Result<Calculator> parse_calculator(const std::string& text);
// Whole seconds, 1 to 3600.
Result<int> parse_send_wait(const std::string& text);

// Reads every file first (a damaged one, or one for another calculator,
// stops the run before anything is sent: exit 1 or 255), then sends them in
// order over one link.
int send_files(const SendRequest& request, const std::vector<std::string>& paths);

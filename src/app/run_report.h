#pragma once
// The one place where a run's outcome in the window becomes what the user
// reads and the exit code: the written file and the options that repeat
// its framing, or why nothing, or not all, was written. The display is
// closed by then.
#include <string>
#include <vector>

#include "outputs/naming.h"
#include "ui/run_outcome.h"

// The options that frame the window again as it was captured, one string
// each.
std::vector<std::string> repeat_options(const TakenFraming& framing);

// `from` is the picture, named in the line of a batch.
int report_outcome(const RunOutcome& outcome, const Naming& naming, const std::string& from = {});

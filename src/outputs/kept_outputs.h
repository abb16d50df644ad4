#pragma once
// For --no-clobber: whether any of a run's outputs is already there, looked
// at before the run reads its picture. The write itself checks again at its
// last step (replace_file's keep_existing), so a file that appears in
// between is kept as well.
#include <optional>
#include <string>

#include "outputs/run_outputs.h"

// The first of the outputs that exists, even as a dangling symbolic link;
// nothing when none does.
std::optional<std::string> find_existing_output(const RunOutputs& outputs);

#pragma once
// Whether a run's outputs would overwrite one another or the picture they are
// made from. The .85S file, the preview and the two screenshots must each be
// a file of their own, and none may be the input. Two paths
// name the same file when they agree after following symbolic links and
// resolving "." and ".." (relative paths count from the current folder), or
// when both exist and are one file (hard links, bind mounts). Only looks at
// the file system; writes nothing.
#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "outputs/run_outputs.h"

// Nothing when every output has a file of its own; otherwise a one-line
// message (without the program's name) naming the first two that clash.
std::optional<std::string> find_output_clash(const RunOutputs& outputs);

// Nothing unless one of the outputs is the file `input_path` (the picture,
// or the .85S file --show reads); then a one-line message naming both. An
// input that does not exist clashes with nothing: there is nothing to lose,
// and its load says what is wrong.
std::optional<std::string> find_input_clash(const std::string& input_path, const RunOutputs& outputs);

// The inputs of a whole run (a batch), to ask of each planned output whether
// it would land on any of them, by the same rules, without comparing every
// pair. Inputs that do not exist are no files to lose and match nothing.
class InputFiles {
  public:
    explicit InputFiles(const std::vector<std::string>& inputs);
    bool holds(const std::string& output_path) const;

  private:
    std::set<std::string> landings_;
    std::set<std::pair<dev_t, ino_t>> ids_;
};

// Whether `dir` can take the screenshots: a folder (after links) that this
// process may create files in; else a failure whose reason says why.
Outcome<> check_screenshot_dir(const std::string& dir);

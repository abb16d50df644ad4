#pragma once
// Whether a run's outputs would overwrite one another or the picture they are
// made from. The .85S file, the preview and the two screenshots must each be
// a file of their own, and none may be the input. Two paths
// name the same file when they agree after following symbolic links and
// resolving "." and ".." (relative paths count from the current folder), or
// when both exist and are one file (hard links, bind mounts). Only looks at
// the file system; writes nothing.
#include <optional>
#include <string>

// Nothing when every output has a file of its own; otherwise a one-line
// message (without the program's name) naming the first two that clash.
// `output_path`, `preview_path` and `screenshot_dir` are empty when there is
// no such output; the screenshots are DIR/view.png and DIR/preview.png, as
// save_screenshot names them.
std::optional<std::string> find_output_clash(const std::string& output_path, const std::string& preview_path,
                                             const std::string& screenshot_dir);

// Nothing unless one of those outputs is the file `input_path` (the picture,
// or the .85S file --show reads); then a one-line message naming both. An
// input that does not exist clashes with nothing: there is nothing to lose,
// and its load says what is wrong.
std::optional<std::string> find_input_clash(const std::string& input_path, const std::string& output_path,
                                            const std::string& preview_path,
                                            const std::string& screenshot_dir);

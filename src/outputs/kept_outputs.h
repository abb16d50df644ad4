#pragma once
// For --no-clobber: whether any of a run's outputs is already there, looked
// at before the run reads its picture. The write itself checks again at its
// last step (replace_file's keep_existing), so a file that appears in
// between is kept as well.
#include <optional>
#include <string>

// The first of the .85S file, the preview and the two screenshots (empty
// paths are no output) that exists, even as a dangling symbolic link;
// nothing when none does.
std::optional<std::string> find_existing_output(const std::string& output_path,
                                                const std::string& preview_path,
                                                const std::string& screenshot_dir);

#include "outputs/kept_outputs.h"

#include <sys/stat.h>

#include <vector>

#include "outputs/writers.h"

std::optional<std::string> find_existing_output(const std::string& output_path,
                                                const std::string& preview_path,
                                                const std::string& screenshot_dir) {
    std::vector<std::string> paths{output_path};
    if (!preview_path.empty()) paths.push_back(preview_path);
    if (!screenshot_dir.empty()) {
        paths.push_back(screenshot_path(screenshot_dir, "view.png"));
        paths.push_back(screenshot_path(screenshot_dir, "preview.png"));
    }
    for (const std::string& path : paths) {
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) return path;
    }
    return std::nullopt;
}

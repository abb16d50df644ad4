/*
 * Returns the first listed output whose path exists; lstat also counts a dangling symbolic link.
 */
#include "outputs/kept_outputs.h"

#include <sys/stat.h>

std::optional<std::string> find_existing_output(const RunOutputs& outputs) {
    for (const RunOutput& output : outputs.files()) {
        struct stat st;
        if (lstat(output.path.c_str(), &st) == 0) return output.path;
    }
    return std::nullopt;
}

/*
 * Decides whether two paths would end up as one file, and builds the clash checks on that answer.
 * Each path is reduced to a landing path, a string that can be compared even before the file
 * exists; device and inode numbers then catch one existing file reached by different names. The
 * pairwise checks compare directly, while InputFiles gathers both keys beforehand so that an
 * output costs two set lookups. Answers describe the disk at the moment it was looked at.
 */
#include "outputs/output_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/replace_file.h"
#include "outputs/shown_name.h"

namespace {

// Works on the text alone: "a/../b" becomes "b" under the current folder, even if "a" is a link to
// somewhere else.
std::string absolute_normal(const std::string& path) {
    std::filesystem::path p(path);
    std::error_code ec;
    if (p.is_relative()) p = std::filesystem::current_path(ec) / p;
    return p.lexically_normal().string();
}

// The file a write of `path` would land on, as replace_file finds it: links
// to the last component followed, then the folder resolved by the kernel.
// Where the folder does not exist the write fails anyway; the path is then
// only tidied.
std::string landing_path(const std::string& path) {
    const Result<std::string> resolved = resolve_links(path);
    const std::string target = resolved ? resolved.value : path;
    const auto slash = target.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    // Such a path ends in a folder, so there is no file name to put behind a resolved one.
    if (base.empty() || base == "." || base == "..") return absolute_normal(target);
    // Only the folder is resolved, since realpath fails on a missing file and an output may not
    // exist yet. With "out" a link to /data, "out/a.85S" gives "/data/a.85S". The buffer comes
    // from malloc, hence std::free.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(dir.c_str(), nullptr), &std::free);
    if (!real) return absolute_normal(target);
    const std::string real_dir = real.get();
    // The root already ends in a slash; without this case "/a" would become "//a" and match
    // nothing.
    return (real_dir == "/" ? "" : real_dir) + "/" + base;
}

bool same_file(const std::string& a, const std::string& b) {
    if (landing_path(a) == landing_path(b)) return true;
    struct stat sa, sb;
    // Inode numbers are unique only within one device, so both must agree.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

std::optional<std::string> find_output_clash(const RunOutputs& run_outputs) {
    const std::vector<RunOutput>& outputs = run_outputs.files();
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (same_file(outputs[i].path, outputs[j].path))
                return outputs[j].role + " " + shown_name(outputs[j].path) + " and " + outputs[i].role + " " +
                       shown_name(outputs[i].path) +
                       " would be the same file; give each output a name of its own";
    return std::nullopt;
}

std::optional<std::string> find_input_clash(const std::string& input_path, const RunOutputs& outputs) {
    struct stat st;
    if (stat(input_path.c_str(), &st) != 0) return std::nullopt;
    for (const RunOutput& output : outputs.files())
        if (same_file(input_path, output.path))
            return output.role + " " + shown_name(output.path) + " would replace the input " +
                   shown_name(input_path) + "; give the output another name";
    return std::nullopt;
}

InputFiles::InputFiles(const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        struct stat st;
        if (stat(input.c_str(), &st) != 0) continue;
        // Both keys are kept, as holds needs the inode pair for hard links, whose landing paths
        // differ.
        landings_.insert(landing_path(input));
        ids_.insert({st.st_dev, st.st_ino});
    }
}

bool InputFiles::holds(const std::string& output_path) const {
    if (landings_.count(landing_path(output_path)) != 0) return true;
    struct stat st;
    return stat(output_path.c_str(), &st) == 0 && ids_.count({st.st_dev, st.st_ino}) != 0;
}

Outcome<> check_screenshot_dir(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0)
        return failure(errno == ENOENT
                           ? std::string("no such folder for the screenshots; make it first")
                           : std::string("cannot reach the screenshots' folder: ") + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return failure("not a folder, so the screenshots cannot go there");
    // Creating a file in a folder takes search permission as well as write permission.
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return failure(std::string("the screenshots cannot be written there: ") + std::strerror(errno));
    return {};
}

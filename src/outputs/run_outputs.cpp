/*
 * Builds the list of output files through chained calls that all end in add, where the role's
 * words are joined to the path.
 */
#include "outputs/run_outputs.h"

RunOutputs& RunOutputs::add(const char* role, const std::string& path) {
    if (!path.empty()) files_.push_back({role, path});
    return *this;
}

RunOutputs& RunOutputs::calc_file(const std::string& path) { return add("the .85S file", path); }

RunOutputs& RunOutputs::preview(const std::string& path) { return add("the preview", path); }

RunOutputs& RunOutputs::screenshots(const std::string& dir) {
    // Needed besides add's own check: an empty folder would give "/view.png", which is not empty
    // and would be listed.
    if (dir.empty()) return *this;
    add("the screenshot", screenshot_path(dir, view_shot_name));
    return add("the screenshot", screenshot_path(dir, preview_shot_name));
}

RunOutputs& RunOutputs::contact_sheet(const std::string& path) { return add("the contact sheet", path); }

std::string screenshot_path(const std::string& dir, const char* name) { return dir + "/" + name; }

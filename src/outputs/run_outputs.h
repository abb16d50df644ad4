#pragma once
// The files one run writes, listed once: the calculator file, the preview,
// the two screenshots of the window (and a batch's contact sheet), each
// with the words a message calls it by. The clash checks, --no-clobber and
// the screenshots' writers all read this list, so a new output is one entry
// here. An empty path or folder adds nothing.
#include <string>
#include <vector>

// The screenshots' names in their folder: the framing view and the preview.
inline constexpr const char* view_shot_name = "view.png";
inline constexpr const char* preview_shot_name = "preview.png";

struct RunOutput {
    std::string role; // "the .85S file", "the preview", ...
    std::string path;
};

class RunOutputs {
  public:
    RunOutputs& calc_file(const std::string& path);
    RunOutputs& preview(const std::string& path);
    // DIR/view.png and DIR/preview.png.
    RunOutputs& screenshots(const std::string& dir);
    RunOutputs& contact_sheet(const std::string& path);

    // In the order added.
    const std::vector<RunOutput>& files() const { return files_; }

  private:
    RunOutputs& add(const char* role, const std::string& path);
    std::vector<RunOutput> files_;
};

// DIR/NAME, where a screenshot of that name goes.
std::string screenshot_path(const std::string& dir, const char* name);

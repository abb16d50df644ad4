// Refusing outputs that would overwrite one another, with real files, links
// and hard links.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "outputs/output_paths.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// A single run's outputs: the calculator file, the preview and the screenshots' folder.
RunOutputs outputs(const std::string& calc_file, const std::string& preview, const std::string& shots) {
    // An empty string goes through unchanged. The tables below use it for an output that the run
    // does not have.
    return RunOutputs().calc_file(calc_file).preview(preview).screenshots(shots);
}

// Runs in a folder of its own, so relative paths are the test's own.
class InFolder {
  public:
    // The members are built in the order they are declared, so the new folder exists and the old
    // working directory is noted before the body moves into the folder.
    InFolder() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
    // The body runs before the members are destroyed, so the process has already left the folder
    // when dir_ goes.
    ~InFolder() { fs::current_path(previous_); }
    const fs::path& path() const { return dir_.path(); }

  private:
    test::TempDir dir_;
    fs::path previous_;
};

// The content does not matter to these tests. The file has to exist so that a link can point to it
// or share its inode.
void file(const fs::path& p) { test::write_file(p, std::string("old")); }

// One row of the table. prepare receives the absolute path of a fresh folder and creates the links
// and files that the row needs before the paths are compared.
struct Case {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    std::string output, preview, shots;
    std::string clash; // empty: none; otherwise the start of the message
};

// Each row is tried in a folder of its own. Rows with an empty clash guard against false alarms.
// The others reach one file by two spellings, a symbolic link, a linked folder or a hard link.
TEST(OutputClash, SameFileByPathLinkOrInode) {
    auto nothing = [](const fs::path&) {};
    auto sub = [](const fs::path& d) { fs::create_directory(d / "sub"); };
    const Case cases[] = {
        {"different names", nothing, "o.85S", "o.png", "", ""},
        {"no preview, no screenshots", nothing, "o.85S", "", "", ""},
        {"case differs", nothing, "P.85S", "p.85S", "", ""},
        {"screenshots beside the .85S", nothing, "o.85S", "o.png", ".", ""},
        {"the same path", nothing, "P.85S", "P.85S", "", "the preview P.85S and the .85S file P.85S"},
        {"./ and ..", sub, "P.85S", "./sub/../P.85S", "", "the preview"},
        {"absolute and relative", nothing, "P.85S", "$D/P.85S", "", "the preview"},
        {"link to a file not yet there", [](const fs::path& d) { fs::create_symlink("P.85S", d / "l.png"); },
         "P.85S", "l.png", "", "the preview l.png"},
        {"link to an existing file",
         [](const fs::path& d) {
             // The target exists here and the link holds an absolute path, while the row before
             // uses a relative target with nothing behind it.
             file(d / "P.85S");
             fs::create_symlink(d / "P.85S", d / "l.png");
         },
         "P.85S", "l.png", "", "the preview"},
        {"linked folder",
         [](const fs::path& d) {
             // Neither x.85S exists yet, so the two paths can be matched only through their
             // folders: dl leads to sub.
             fs::create_directory(d / "sub");
             fs::create_symlink("sub", d / "dl");
         },
         "sub/x.85S", "dl/x.85S", "", "the preview"},
        {"hard link",
         [](const fs::path& d) {
             // A hard link needs an existing file. Neither name is a symbolic link, so resolving
             // the paths leaves them different and the shared inode has to show the clash.
             file(d / "a.85S");
             fs::create_hard_link(d / "a.85S", d / "b.png");
         },
         "a.85S", "b.png", "", "the preview b.png"},
        {"preview is a screenshot", sub, "o.85S", "sub/view.png", "sub",
         "the screenshot sub/view.png and the preview"},
        {"preview is the other screenshot", sub, "o.85S", "sub/preview.png", "sub/",
         "the screenshot sub//preview.png"},
        {"screenshot folder is a link", [](const fs::path& d) { fs::create_symlink(".", d / "here"); },
         "o.85S", "preview.png", "here", "the screenshot here/preview.png"},
        {"the .85S is a screenshot", [](const fs::path& d) { fs::create_symlink("view.png", d / "v.85S"); },
         "v.85S", "", ".", "the screenshot ./view.png and the .85S file v.85S"},
        {"the screenshots are one file",
         [](const fs::path& d) {
             // Both screenshot names already lead to one inode, so the screenshots clash with each
             // other although o.85S is a separate file.
             file(d / "view.png");
             fs::create_hard_link(d / "view.png", d / "preview.png");
         },
         "o.85S", "", ".", "the screenshot ./preview.png and the screenshot ./view.png"},
    };
    // The row is copied, not referenced, because the "$D" replacement below changes its preview.
    for (Case c : cases) {
        InFolder here;
        // "$D" stands for the folder's absolute path.
        if (c.preview.starts_with("$D")) c.preview.replace(0, 2, here.path().string());
        c.prepare(here.path());
        const std::string message = find_output_clash(outputs(c.output, c.preview, c.shots)).value_or("");
        // The empty case needs its own branch: every string starts with an empty one, so
        // starts_with would accept an unwanted message.
        if (c.clash.empty()) {
            EXPECT_EQ(message, "") << c.what;
        } else {
            EXPECT_TRUE(message.starts_with(c.clash)) << c.what << ": " << message;
            EXPECT_NE(message.find("same file"), std::string::npos) << c.what << ": " << message;
        }
    }
}

// The first call has to find a clash between files that do not exist, the second has to find none
// through a dangling link. Neither may leave anything behind in the folder.
TEST(OutputClash, LooksWithoutWriting) {
    InFolder here;
    fs::create_symlink("missing/x", here.path() / "dangling");
    EXPECT_NE(find_output_clash(outputs("P.85S", "P.85S", "shots")).value_or(""), "");
    EXPECT_EQ(find_output_clash(outputs("dangling", "other", "nowhere")).value_or(""), "");
    std::vector<std::string> names;
    // The iterator lists the link itself even though its target is missing. A P.85S, shots, other
    // or nowhere created by the calls would show up beside it.
    for (const auto& e : fs::directory_iterator(here.path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"dangling"});
}

} // namespace

// The input against the outputs: the same file by path, link or inode is a
// clash; an input that is not there clashes with nothing.
TEST(InputClash, AnOutputThatIsThePicture) {
    struct Case {
        const char* what;
        std::string input, output, preview, shots;
        std::string clash; // empty: none; otherwise the start of the message
    };
    const Case cases[] = {
        {"other names", "pic.png", "o.85S", "o.png", ".", ""},
        {"the .85S named after the input", "photo.85S", "photo.85S", "", "",
         "the .85S file photo.85S would replace"},
        {"the preview through ..", "pic.png", "o.85S", "sub/../pic.png", "", "the preview sub/../pic.png"},
        {"a link to the input", "pic.png", "o.85S", "to-pic", "", "the preview to-pic"},
        {"a hard link", "pic.png", "hard.85S", "", "", "the .85S file hard.85S"},
        {"a screenshot", "view.png", "o.85S", "", ".", "the screenshot ./view.png"},
        {"no .85S (--show)", "shown.85S", "", "shown.85S", "", "the preview shown.85S"},
        {"a missing input", "gone.png", "gone.png", "", "", ""},
    };
    for (const Case& c : cases) {
        InFolder here;
        // These exist before the check, since an input that is missing counts as no clash.
        // gone.png is left out for that row.
        for (const char* name : {"pic.png", "photo.85S", "view.png", "shown.85S"}) file(here.path() / name);
        // Needed by the row with sub/../pic.png, which the file system can follow only if sub
        // exists.
        fs::create_directory(here.path() / "sub");
        fs::create_symlink("pic.png", here.path() / "to-pic");
        fs::create_hard_link(here.path() / "pic.png", here.path() / "hard.85S");
        const std::string message =
            find_input_clash(c.input, outputs(c.output, c.preview, c.shots)).value_or("");
        if (c.clash.empty())
            EXPECT_EQ(message, "") << c.what;
        else
            EXPECT_TRUE(message.starts_with(c.clash)) << c.what << ": " << message;
    }
}

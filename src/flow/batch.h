#pragma once
// Many pictures in one run. The pictures are listed (a folder stands for the
// pictures in it, by name; other files are skipped with a note), each gets a
// name of its own in the output folder, and each is converted in a worker
// process of its own, as many side by side as asked. A worker is a copy of
// this process that converts one picture by the single-run code and exits,
// so no state is shared between pictures, memory stays at one picture per
// worker whatever the count, and a picture that fails, even by a crash,
// costs only itself. What a worker prints is kept and printed in the
// pictures' order, then one summary line. A quit signal starts no new
// picture; those under way finish or are abandoned whole.
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct BatchPicture {
    std::string input_path;
    std::string output_path;   // DIR/NAME.85S
    std::string variable_name; // NAME
    std::string preview_path;  // PREVIEW_DIR/NAME.png, or empty
};

// The pictures the arguments name, in order: a file as it is given (whatever
// it holds: it fails on its own if it is no picture); a folder as the files
// directly in it that hold a picture or are empty (an empty one fails on its
// own, so a sync that left it empty is seen), sorted by their names' bytes,
// leaving out hidden ones. Each file or folder left out adds a line to
// `notes`.
// `skipped`, when given, counts the files left out.
std::vector<std::string> list_batch_inputs(const std::vector<std::string>& arguments,
                                           std::vector<std::string>& notes, std::size_t* skipped = nullptr);

// How a batch names its pictures: from the file name made typeable
// (outputs/batch_names.h), or as a single run names one (the name part cut
// to 8 bytes, made unique by a number ending).
enum class BatchNames { typeable, as_is };

// Each input's output in `dir`, its variable name and, with a
// `preview_dir`, its preview there. No output or preview may land on an
// input of the run: such a name is passed over as a taken one.
std::vector<BatchPicture> plan_batch(const std::string& dir, const std::vector<std::string>& inputs,
                                     BatchNames rule = BatchNames::typeable,
                                     const std::string& preview_dir = {});

// The processors this process may run on (at least 1).
int available_cores();

// The order in which exit codes are worse, the worst of a batch being its
// own: 0 written, 1 not loaded, 4 not written, 3 no display, 255 refused,
// 2 interrupted.
int worse_exit(int a, int b);

// Converts one picture inside a worker; prints as a single run does and
// returns its exit code.
using ConvertPicture = std::function<int(const BatchPicture&)>;

// The output of a picture that is there already and is to be kept (the
// first such path), or nothing: such a picture is not converted again.
using KeptOutput = std::function<std::optional<std::string>(const BatchPicture&)>;

struct BatchOptions {
    int jobs = 1;
    KeptOutput kept; // empty: every picture is converted
    // Files of the folders left out (told in the notes): counted in the summary.
    std::size_t skipped = 0;
};

struct BatchResult {
    int exit_code = 0;
    std::vector<bool> written; // per picture: its .85S was written by this run
};

// Converts every picture on up to `jobs` workers at once, each worker's
// quantizer on one thread; prints each picture's lines in order, then
// "N written, M failed", with ", K kept" and ", S skipped" when there are
// any. Progress goes to standard error while it is a terminal. The exit code
// is the worst, a kept picture counting as written; 2 when a quit signal
// came.
BatchResult run_batch(const std::vector<BatchPicture>& pictures, const BatchOptions& options,
                      const ConvertPicture& convert);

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
#include <string>
#include <vector>

struct BatchPicture {
    std::string input_path;
    std::string output_path;   // DIR/NAME.85S (or the extension asked for)
    std::string variable_name; // NAME
};

// The pictures the arguments name, in order: a file as it is given (whatever
// it holds: it fails on its own if it is no picture); a folder as the files
// directly in it that hold a picture, sorted by their names' bytes, leaving
// out hidden ones. Each file or folder left out adds a line to `notes`.
std::vector<std::string> list_batch_inputs(const std::vector<std::string>& arguments,
                                           std::vector<std::string>& notes);

// Each input's output in `dir` (NAME plus `extension`) and its variable name: the name part of the
// input's file name cut to 8 bytes, made unique within the batch.
std::vector<BatchPicture> plan_batch(const std::string& dir, const std::vector<std::string>& inputs,
                                     const char* extension = ".85S");

// The processors this process may run on (at least 1).
int available_cores();

// The order in which exit codes are worse, the worst of a batch being its
// own: 0 written, 1 not loaded, 4 not written, 3 no display, 255 refused,
// 2 interrupted.
int worse_exit(int a, int b);

// Converts one picture inside a worker; prints as a single run does and
// returns its exit code.
using ConvertPicture = std::function<int(const BatchPicture&)>;

// Converts every picture on up to `jobs` workers at once, each worker's
// quantizer on one thread; prints each picture's lines in order, then
// "N written, M failed". Progress goes to standard error while it is a
// terminal. Returns the worst exit code, 2 when a quit signal came.
// `written_pictures`, when given, gets the index of each picture written.
int run_batch(const std::vector<BatchPicture>& pictures, int jobs, const ConvertPicture& convert,
              std::vector<std::size_t>* written_pictures = nullptr);

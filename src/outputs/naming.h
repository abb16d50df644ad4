#pragma once
// Working out the input path, the output path and the calculator variable
// name from the command line's positional arguments. Names are cut by bytes
// but never inside a UTF-8 sequence. The only file system access is the
// look for `NAME.PCX`, then `NAME` itself, when `.pcx` is appended and
// `NAME.pcx` is missing.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

// A path in the four parts a DOS path split gives.
struct PathParts {
    std::string drive;     // "C:" or empty
    std::string directory; // up to and including the last '/' or '\'
    std::string name;      // at most 8 bytes
    std::string extension; // at most 4 bytes, the '.' included
};

PathParts split_path(const std::string& path);
// drive + directory (+ '/' when it lacks a separator) + name + extension
// (with a '.' put in front when it has none).
std::string merge_path(const PathParts& parts);

// The longest start of `text` within `max_bytes` bytes that does not end
// inside a UTF-8 sequence. Bytes that are not UTF-8 are cut as bytes.
std::string cut_to_bytes(const std::string& text, std::size_t max_bytes);

struct Naming {
    // Argument 1, with ".pcx" (or ".PCX") when it has no '.', or as it is
    // when only that exists.
    std::string input_path;
    std::string output_path;   // ends in ".85S", or ".85i", ".86S" or ".86i" when argument 2 does
    std::string variable_name; // 0 to 8 bytes
};

// `positional` holds at least one argument; those after the third are ignored.
// `default_extension` is what the output gets unless argument 2 ends in a
// calculator file's extension.
Naming work_out_names(const std::vector<std::string>& positional, const char* default_extension = ".85S");

// Whether the calculator can address a variable of this name; if not, a
// failure with a one-line reason (without the program's name).
Outcome<> check_variable_name(const std::string& name);

// The names of one run's files, in order, made unique: a name that matches
// one before it (ignoring ASCII case, as case-blind file systems and the
// user would) gets a number ending, 2, 3, .., cut in front so that the
// whole stays within 8 bytes; the first free one is taken. Letters and
// digits only are added, so the calculator can type the name. The same
// names in the same order always give the same result.
std::vector<std::string> make_names_unique(const std::vector<std::string>& names);
// The same, where a name `unusable` turns down (its output would land on a
// file that must be kept) is passed over as a taken one is.
std::vector<std::string> make_names_unique(const std::vector<std::string>& names,
                                           const std::function<bool(const std::string&)>& unusable);
// Nothing for a name the calculator can type (ASCII letters and digits,
// starting with a letter); else a one-line warning that says why it cannot
// (without the program's name). The name is written either way.
std::optional<std::string> variable_name_warning(const std::string& name);

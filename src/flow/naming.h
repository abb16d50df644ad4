#pragma once
// Working out the input path, the output path and the calculator variable
// name from the command line's positional arguments.
#include <string>
#include <vector>

// A path in the four parts a DOS path split gives.
struct PathParts {
    std::string drive;     // "C:" or empty
    std::string directory; // up to and including the last '/' or '\'
    std::string name;      // at most 8 characters
    std::string extension; // at most 4 characters, the '.' included
};

PathParts split_path(const std::string& path);
// drive + directory (+ '/' when it lacks a separator) + name + extension
// (with a '.' put in front when it has none).
std::string merge_path(const PathParts& parts);

struct Naming {
    std::string input_path;    // argument 1, with ".pcx" when it has no '.'
    std::string output_path;   // always ends in ".85S"
    std::string variable_name; // 0 to 8 bytes
};

// `positional` holds at least one argument; those after the third are ignored.
Naming work_out_names(const std::vector<std::string>& positional);

#pragma once
// What the program says about itself: the DOS program's usage lines, and
// the options and keys of --help. The option lines are the options table's
// own words (command_line.h), the keys' names and lines are made from the
// keys' table, so that a new option or key is listed without an edit here.

// The DOS usage lines, on standard output.
void print_usage();

// The options, the keys and the formats, after the usage lines.
void print_options();

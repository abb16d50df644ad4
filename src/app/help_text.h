#pragma once
// What the program says about itself: the DOS program's usage lines, and
// the options and keys of --help, the keys' names and lines made from the
// keys' own table so that a new key is listed without an edit here.

// The DOS usage lines, on standard output.
void print_usage();

// The options, the keys and the formats, after the usage lines.
void print_options();

#pragma once
// Every line the program prints and every exit code it ends with go through
// here. The DOS program's lines go to standard output with their words
// kept; the reason follows on standard error as "tintcrop: ...", so a run
// whose standard output is thrown away still learns why. Each line is
// flushed at once: a batch's workers print through pipes, in order.
#include <string>

#include "app/exit_codes.h"

// A line on standard output.
void say(const std::string& line);

// "tintcrop: WHY" on standard error.
void tell(const std::string& why);

// A run that ends in `code`: the DOS line (none when empty), then why (none
// when empty).
int fail(int code, const std::string& dos_line, const std::string& why);

// A command line that cannot be carried out as given: one line, exit 255.
int refuse(const std::string& why);

// Text as it is on standard output: the help, whose lines are its own.
void print_text(const std::string& text);

#pragma once
// Every line the program prints and every exit code it ends with go through
// here. The DOS program's lines go to standard output with their words
// kept; the reason follows on standard error as "tintcrop: ...", so a run
// whose standard output is thrown away still learns why. Each line is
// flushed at once: a batch's workers print through pipes, in order.
#include <string>
#include <vector>

#include "app/exit_codes.h"

// "a, b or c": a list as the messages and the help word it.
std::string or_list(const std::vector<std::string>& items);

// A line on standard output.
void say(const std::string& line);

// "tintcrop: WHY" on standard error.
void tell(const std::string& why);

// A run that ends in `code`: the DOS line (none when empty), then why (none
// when empty).
int fail(int code, const std::string& dos_line, const std::string& why);

// A command line that cannot be carried out as given: one line, exit 255.
int refuse(const std::string& why);

// A worker's kept lines, as it printed them: its standard output, then its
// standard error.
void relay(const std::string& out, const std::string& err);

// A progress line on standard error that the next one, or clear_progress,
// overwrites (for a terminal only: the caller asks).
void show_progress(const std::string& line);
void clear_progress();

// Text as it is on standard output: the help, whose lines are its own.
void print_text(const std::string& text);

/*
 * Formats and prints what the run has to say, flushing after each print so that text on the two
 * streams comes out in call order. The functions that take an exit code or imply one return it,
 * which lets a caller report and return in one statement.
 */
#include "app/reporter.h"

#include <cstdio>

std::string or_list(const std::vector<std::string>& items) {
    // One item stands alone, two give "a or b", three give "a, b or c"; testing for the first item
    // before the last keeps a single item free of " or ".
    std::string list;
    for (std::size_t i = 0; i < items.size(); ++i)
        list += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
    return list;
}

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void tell(const std::string& why) {
    std::fprintf(stderr, "tintcrop: %s\n", why.c_str());
    std::fflush(stderr);
}

// The code only passes through, so a caller can give 0 to print both lines and choose the exit
// code itself.
int fail(int code, const std::string& dos_line, const std::string& why) {
    if (!dos_line.empty()) say(dos_line);
    if (!why.empty()) tell(why);
    return code;
}

int refuse(const std::string& why) {
    tell(why);
    return exit_usage;
}

// Written by size and without an added newline, since the kept text already has its own line ends.
void relay(const std::string& out, const std::string& err) {
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    std::fwrite(err.data(), 1, err.size(), stderr);
    std::fflush(stderr);
}

void show_progress(const std::string& line) {
    std::fprintf(stderr, "\r\033[Ktintcrop: %s", line.c_str());
    std::fflush(stderr);
}

void clear_progress() {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

void print_text(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

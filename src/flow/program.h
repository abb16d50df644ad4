#pragma once
// The program's entry: command line, loading, the framing view, the grey
// capture and the exit codes.

// Exit codes.
inline constexpr int exit_written = 0;
inline constexpr int exit_not_loaded = 1;
inline constexpr int exit_escaped = 2;
inline constexpr int exit_no_display = 3;
inline constexpr int exit_cannot_write = 4;
inline constexpr int exit_usage = 255;

int tintcrop_main(int argc, char** argv);

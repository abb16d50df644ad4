#pragma once
// The program's exit codes: what a script calling tintcrop reads of a run.
// A batch reports the worst of its pictures' codes (see worse_exit).

inline constexpr int exit_written = 0;
inline constexpr int exit_not_loaded = 1;
inline constexpr int exit_escaped = 2;
inline constexpr int exit_no_display = 3;
inline constexpr int exit_cannot_write = 4;
// The send to a calculator (--send) failed; anything written stays written.
inline constexpr int exit_send_refused = 5;     // refused on the calculator (EXIT or skip)
inline constexpr int exit_calc_memory = 6;      // the calculator is out of memory
inline constexpr int exit_send_timeout = 7;     // the calculator did not answer, or stopped
inline constexpr int exit_send_interrupted = 8; // Ctrl+C or another quit signal during the send
inline constexpr int exit_no_cable = 9;         // the cable cannot be opened, or the link failed
inline constexpr int exit_usage = 255;

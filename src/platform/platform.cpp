/*
 * Keeps two process-wide values: the platform in use, and a quit flag that signal handlers raise
 * and waits check.
 */
#include "platform/platform.h"

#include <signal.h>

#include <csignal>

#include "platform/headless.h"

namespace {

Platform* current = nullptr;
volatile std::sig_atomic_t quit_flag = 0;

void on_quit_signal(int) { request_quit(); }

} // namespace

Platform& platform() {
    // After set_platform(nullptr), the next call attaches the same fallback again, with whatever
    // state it had.
    if (!current) {
        static HeadlessPlatform fallback;
        set_platform(&fallback);
    }
    return *current;
}

void set_platform(Platform* p) {
    // Only the pointer is kept, so the platform must outlive its use or be replaced first.
    current = p;
    attach_video(p);
}

bool quit_requested() { return quit_flag != 0; }
void request_quit() { quit_flag = 1; }
void reset_quit_for_tests() { quit_flag = 0; }

void install_quit_signals() {
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller chose to ignore stays ignored: nohup's SIGHUP,
        // a shell's SIGINT for a background job.
        struct sigaction inherited {};
        // If this query fails, the handler is still installed.
        if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(signal_number, &action, nullptr);
    }
}

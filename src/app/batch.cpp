/*
 * Turns command-line arguments into a planned list of pictures and converts them in parallel, one
 * forked worker per picture. The inputs are listed first, then given output names, and the
 * resulting plan is run; a picture keeps the same index in the plan, the slots and the written
 * flags. Workers write to capture files instead of the terminal, and the parent replays that text
 * in plan order as they finish. Only the parent touches the slots and counters, so a worker
 * reports back through its exit code and captured text alone.
 */
#include "app/batch.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "app/exit_codes.h"
#include "app/reporter.h"
#include "base/file_bytes.h"
#include "image/decode/decode_picture.h"
#include "outputs/batch_names.h"
#include "outputs/naming.h"
#include "outputs/output_paths.h"
#include "outputs/shown_name.h"
#include "platform/platform.h"

namespace {

// A PCX file starts with its maker byte, 10; every other format is told by
// the same look the loader takes, at the same few first bytes.
// An empty file counts too: it fails on its own, with its reason, where a
// phone's sync left it.
bool holds_a_picture(const std::string& path) {
    const FileBytes start = read_file_start(path.c_str(), picture_sniff_bytes);
    // An unreadable file counts as no picture, so a folder listing skips it with a note.
    if (!start) return false;
    const std::uint8_t* first = start.bytes.get();
    // The size test comes first, so first[0] is never read from an empty file.
    return start.size == 0 || sniff_picture_format(first, start.size) != PictureFormat::other ||
           first[0] == 10;
}

// stat follows links, so a link to a folder counts as a folder; a path that cannot be looked up
// does not.
bool is_folder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Orders exit codes by how serious they are for a whole batch, whatever their numeric values. An
// unknown code from a worker ranks with a picture that did not load.
int rank(int code) {
    switch (code) {
    case exit_written: return 0;
    case exit_not_loaded: return 1;
    case exit_cannot_write: return 2;
    case exit_no_display: return 3;
    case exit_usage: return 4;
    case exit_escaped: return 5;
    default: return 1;
    }
}

// Where a worker's standard output or error goes until the batch prints it:
// a file in memory, or an unnamed temporary one, so nothing is left behind.
int capture_file() {
    const int fd = memfd_create("tintcrop-worker", MFD_CLOEXEC);
    if (fd >= 0) return fd;
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return -1;
    // fclose closes the stream's own descriptor, so a duplicate is taken first; it keeps the
    // temporary file's data reachable. If the duplication fails, the caller gets -1, as when no
    // file could be made.
    const int copy = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    std::fclose(file);
    return copy;
}

std::string read_captured(int fd) {
    std::string text;
    // The worker's descriptors share their file offset with this one, so after it has written the
    // offset stands at the end. Without the rewind the read would find nothing.
    if (fd < 0 || lseek(fd, 0, SEEK_SET) != 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            // A signal can interrupt the read, so it is tried again; another error ends it with
            // the text gathered so far.
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// One picture's state in the parent, from its start until its text is printed. The descriptors are
// -1 except while a worker is running, and done is what lets print_ready move past the slot.
struct Slot {
    bool started = false;
    bool done = false;
    bool kept = false; // there from an earlier run: not converted again
    int code = 0;
    std::string out, err;
    int out_fd = -1, err_fd = -1;
};

class Progress {
  public:
    // Progress goes to standard error, and only when that is a terminal, so redirected output
    // holds no progress lines.
    explicit Progress(std::size_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
    void show(std::size_t index, const std::string& name) {
        if (!shown_) return;
        show_progress("picture " + std::to_string(index + 1) + " of " + std::to_string(total_) + ": " +
                      shown_name(name));
        line_up_ = true;
    }
    void clear() {
        // Clears only a line this object put up, so repeated calls do nothing.
        if (!line_up_) return;
        clear_progress();
        line_up_ = false;
    }

  private:
    std::size_t total_;
    bool shown_;
    bool line_up_ = false;
};

} // namespace

// Expands each folder argument one level deep into the pictures it holds. A file named directly is
// passed on unchecked, so a bad one fails later with its own reason, while an unsuitable folder
// entry only leaves a note and adds to the skipped count.
std::vector<std::string> list_batch_inputs(const std::vector<std::string>& arguments,
                                           std::vector<std::string>& notes, std::size_t* skipped) {
    const auto skip = [&](const std::string& note) {
        notes.push_back(note);
        if (skipped != nullptr) ++*skipped;
    };
    std::vector<std::string> inputs;
    for (const std::string& argument : arguments) {
        if (!is_folder(argument)) {
            inputs.push_back(argument);
            continue;
        }
        std::vector<std::string> names;
        std::error_code ec;
        // The error-code forms keep a folder that fails part way from throwing; the names read
        // before the failure are still used.
        for (std::filesystem::directory_iterator it(argument, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!name.empty() && name[0] != '.') names.push_back(name);
        }
        if (ec) notes.push_back(shown_name(argument) + ": cannot list the folder: " + ec.message());
        // Directory order is unspecified, so sorting keeps the plan the same from run to run. The
        // comparison is by bytes: 10.png comes before 2.png.
        std::sort(names.begin(), names.end());
        // An empty argument fails is_folder, so back() has a character to read here.
        const std::string prefix = argument.back() == '/' ? argument : argument + "/";
        for (const std::string& name : names) {
            const std::string path = prefix + name;
            struct stat st;
            const bool found = stat(path.c_str(), &st) == 0;
            // A link that loops or leads nowhere says so, rather than "not a picture".
            const int error = found ? 0 : errno;
            const std::string shown = shown_name(path);
            if (!found)
                skip(shown + ": skipped, " + std::strerror(error));
            else if (S_ISDIR(st.st_mode))
                skip(shown + ": skipped, a folder (folders in folders are not searched)");
            else if (!S_ISREG(st.st_mode))
                skip(shown + ": skipped, " + describe_not_a_file(st.st_mode));
            else if (!holds_a_picture(path))
                skip(shown + ": skipped, not a picture");
            else
                inputs.push_back(path);
        }
    }
    return inputs;
}

std::vector<BatchPicture> plan_batch(const std::string& dir, const std::vector<std::string>& inputs,
                                     BatchNames rule, const std::string& preview_dir, const char* extension) {
    // The stem: the file's name without its folder and its last extension.
    const auto stem = [](const std::string& input) {
        const std::string name = std::filesystem::path(input).filename().string();
        const std::size_t dot = name.rfind('.');
        // The name a.b.jpg gives a.b, while a name with no dot, or only a leading one, stays
        // whole.
        return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    };
    std::vector<std::string> names;
    for (const std::string& input : inputs)
        names.push_back(rule == BatchNames::typeable ? typeable_name(stem(input)) : split_path(input).name);
    const InputFiles kept(inputs);
    const auto output_of = [&](const std::string& name) { return merge_path({"", dir, name, extension}); };
    const auto preview_of = [&](const std::string& name) {
        return preview_dir.empty() ? std::string() : merge_path({"", preview_dir, name, ".png"});
    };
    // A name is refused if its output or its preview would land on one of the input pictures,
    // which the batch would otherwise overwrite.
    const auto unusable = [&](const std::string& name) {
        return kept.holds(output_of(name)) || (!preview_dir.empty() && kept.holds(preview_of(name)));
    };
    names = rule == BatchNames::typeable ? assign_batch_names(names, unusable)
                                         : make_names_unique(names, unusable);
    std::vector<BatchPicture> plan;
    // names[i] still belongs to inputs[i], which relies on the naming step keeping order and
    // length.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        plan.push_back({inputs[i], output_of(names[i]), names[i], preview_of(names[i])});
    return plan;
}

int available_cores() {
    cpu_set_t set;
    // The affinity mask counts the cores this process may use: pinned to 4 cores of 16, it gives
    // 4. The fallback counts online processors, and both are held to at least one.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

// On equal rank the first code stays, so the earliest of several equally serious failures sets the
// batch's exit code.
int worse_exit(int a, int b) { return rank(b) > rank(a) ? b : a; }

BatchResult run_batch(const std::vector<BatchPicture>& pictures, const BatchOptions& options,
                      const ConvertPicture& convert) {
    const std::size_t total = pictures.size();
    const int jobs = options.jobs;
    std::vector<Slot> slots(total);
    std::map<pid_t, std::size_t> running;
    std::size_t next_start = 0, next_print = 0, written = 0, failed = 0, kept = 0;
    BatchResult result;
    result.written.assign(total, false);
    int worst = exit_written;
    bool forwarded = false;
    Progress progress(total);
    // Set before the first worker, which inherits it: a quit signal then
    // only raises the flag, in the batch and in every worker alike.
    install_quit_signals();

    // Returns true once the picture is dealt with: kept, failed for good, or handed to a worker.
    // False means no worker could be made while others run; the caller then leaves next_start
    // alone, and the same picture is tried again later.
    auto start = [&](std::size_t index) -> bool {
        Slot& slot = slots[index];
        // A picture done by an earlier run is kept without a worker, so a
        // stopped batch resumes fast.
        if (options.kept) {
            if (const std::optional<std::string> there = options.kept(pictures[index])) {
                slot.started = slot.done = slot.kept = true;
                slot.out = "Kept " + shown_name(*there) + " from " + shown_name(pictures[index].input_path) +
                           ": it exists, and --no-clobber keeps it\n";
                return true;
            }
        }
        slot.out_fd = capture_file();
        slot.err_fd = capture_file();
        // Text still buffered at the fork would be copied into the worker and flushed into its
        // capture file too, so it would appear twice.
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t pid = slot.out_fd >= 0 && slot.err_fd >= 0 ? fork() : -1;
        if (pid == 0) {
            dup2(slot.out_fd, STDOUT_FILENO);
            dup2(slot.err_fd, STDERR_FILENO);
            // One thread for this picture's quantizer: the batch runs the
            // pictures side by side instead.
            unsetenv("OMP_NUM_THREADS");
            set_picture_threads(1);
            // This runs in the forked copy, so whatever the callback changes in memory stays in
            // this worker and never reaches the parent or another picture.
            const int code = convert(pictures[index]);
            std::fflush(stdout);
            std::fflush(stderr);
            // _exit skips exit handlers and stream flushing inherited from the parent, which is
            // why both streams are flushed by hand just before.
            _exit(code);
        }
        if (pid < 0) {
            // Saved before the close calls, which may set errno themselves.
            const int error = errno;
            if (slot.out_fd >= 0) close(slot.out_fd);
            if (slot.err_fd >= 0) close(slot.err_fd);
            slot.out_fd = slot.err_fd = -1;
            // With nothing running there is no later moment to wait for, so the failure is
            // recorded against this picture and the batch moves on.
            if (!running.empty()) return false; // try again once a worker is done
            slot.started = slot.done = true;
            slot.code = exit_not_loaded;
            slot.err = "tintcrop: " + shown_name(pictures[index].input_path) +
                       ": cannot start a worker: " + std::strerror(error) + "\n";
            return true;
        }
        slot.started = true;
        running[pid] = index;
        return true;
    };

    auto finish = [&](pid_t pid, int status) {
        const auto it = running.find(pid);
        if (it == running.end()) return;
        const std::size_t index = it->second;
        running.erase(it);
        Slot& slot = slots[index];
        slot.out = read_captured(slot.out_fd);
        slot.err = read_captured(slot.err_fd);
        close(slot.out_fd);
        close(slot.err_fd);
        slot.done = true;
        const std::string input = shown_name(pictures[index].input_path);
        if (WIFEXITED(status)) {
            slot.code = WEXITSTATUS(status);
            // A worker that stopped on a quit signal without a word gets a message here, so its
            // picture is still accounted for.
            if (slot.code == exit_escaped && slot.err.empty())
                slot.err = "tintcrop: " + input + ": interrupted; nothing written\n";
        } else {
            slot.code = exit_not_loaded;
            const int signal_number = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            // Appended, so what the worker said before it died is still shown.
            slot.err += "tintcrop: " + input + ": the conversion stopped (" + strsignal(signal_number) +
                        "); nothing written\n";
        }
    };

    // Prints finished pictures strictly in plan order. If the second and third finish before the
    // first, nothing is printed until the first is done, then all three come out together.
    auto print_ready = [&] {
        while (next_print < total && slots[next_print].done) {
            Slot& slot = slots[next_print];
            progress.clear();
            relay(slot.out, slot.err);
            (slot.kept ? kept : slot.code == exit_written ? written : failed) += 1;
            // A kept picture is not marked written, so the caller can tell this run's files from
            // earlier ones.
            result.written[next_print] = !slot.kept && slot.code == exit_written;
            worst = worse_exit(worst, slot.code);
            // Frees the captured text, so a long batch holds only the output still waiting its
            // turn.
            slot = Slot{};
            ++next_print;
        }
        // The progress line names the picture the printing waits for, not the one started last.
        if (next_print < total) progress.show(next_print, pictures[next_print].input_path);
    };

    // At least one worker: with a limit of zero nothing would start, and the empty-running test
    // below would end the batch at once.
    const std::size_t workers = static_cast<std::size_t>(std::max(1, jobs));
    while (next_print < total) {
        // start comes last because it has effects: it runs only if no quit was asked for, a
        // picture is left and a worker is free. Kept pictures take no place in running, so one
        // pass can go through many of them.
        while (!quit_requested() && next_start < total && running.size() < workers && start(next_start))
            ++next_start;
        print_ready();
        // start returns false only while a worker runs, so an empty map here means each picture
        // was started or a quit stopped the starting.
        if (running.empty()) break; // all done, or a quit: nothing more will start
        if (quit_requested() && !forwarded) {
            // A signal to the batch alone reaches the workers too.
            for (const auto& [pid, index] : running) kill(pid, SIGTERM);
            forwarded = true;
        }
        int status = 0;
        // Waits for whichever worker ends first. Without a pid the loop simply goes round and
        // looks at the quit flag again.
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid > 0) finish(pid, status);
    }
    print_ready();
    // print_ready may just have put up a progress line, which must go before the summary.
    progress.clear();
    std::string summary = std::to_string(written) + " written, " + std::to_string(failed) + " failed";
    if (kept > 0) summary += ", " + std::to_string(kept) + " kept";
    if (options.skipped > 0) summary += ", " + std::to_string(options.skipped) + " skipped";
    say(summary);
    result.exit_code = worst;
    if (quit_requested()) {
        // After a quit with 4 of 10 pictures started, this reports 6 not started; the summary
        // counts them neither as written nor as failed.
        if (next_start < total)
            tell("interrupted; " + std::to_string(total - next_start) + " pictures not started");
        // Replaces the worst picture's code, so the caller can recognise an interrupted batch even
        // if every picture was finished.
        result.exit_code = exit_escaped;
    }
    return result;
}

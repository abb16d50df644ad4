#pragma once
// Replacing a file whole or not at all. Every file the program writes goes
// through here: the bytes go to a temporary file beside the target, which is
// flushed to disk and renamed over the target; on any failure the earlier
// file (if any) is left byte for byte as it was and no temporary remains.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

enum class WriteStatus {
    ok,
    cannot_open, // nothing was created or changed
    failed,      // failed after the open; any earlier file is left as it was
};

// The reason is the system's error text (or a short phrase).
using WriteResult = Outcome<WriteStatus>;

// How replace_file treats a file that is already there.
struct ReplacePolicy {
    // Leave it alone: the write fails (cannot_open, the system's "File
    // exists") and nothing is created or changed. Checked before anything is
    // written and again, atomically, at the step that puts the new file in
    // place, so a file that appears meanwhile is kept too. Pipes and devices
    // count as existing.
    bool keep_existing = false;
};
// The process's one policy: the program sets it once from the command line
// before anything is written; tests change it through ScopedValue.
extern ReplacePolicy replace_policy;

// Writes `bytes` as the file at `path`. A symbolic link is followed to the
// file it names (a dangling one creates its target). An existing file keeps
// its permission bits (and owner where this user may set it). A named pipe
// or device is written directly, since renaming over it would replace it.
// The reason never names the temporary file.
WriteResult replace_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The path a plain open of `path` would write to: symbolic links followed
// (relative targets count from the link's directory). A failure, with the
// system's error text, when a link cannot be read or they loop.
Result<std::string> resolve_links(std::string path);

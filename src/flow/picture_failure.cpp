/*
 * Puts a failed picture load into words. print_picture_failure sends a fixed line to one stream
 * and, when the loader gave a reason, a detailed line to the other, which may end with a shell
 * command that makes a PNG copy. Messages carry the name as shown_name renders it, while the
 * command is built from the raw path and does its own quoting.
 */
#include "flow/picture_failure.h"

#include <sys/stat.h>

#include "outputs/shown_name.h"

namespace {

// Quoted for a POSIX shell where needed; a name that starts like an option
// is made a path.
std::string shell_word(const std::string& text) {
    std::string word = text;
    // Without this, a file called -x.png would be read by the command as an option; ./-x.png names
    // the same file.
    if (!word.empty() && word[0] == '-') word = "./" + word;
    // An empty word is not plain, so it comes out as a pair of quotes instead of vanishing from
    // the command. Square brackets are not in the list, so photo.jpg[0] gets quoted and the shell
    // does not expand it as a pattern.
    const bool plain =
        !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789_./,:+@%=-") == std::string::npos;
    if (plain) return word;
    // Control characters and bytes that are not UTF-8 go in $'..' form.
    if (const std::string shown = shown_name(word); shown != word) return shown;
    std::string quoted = "'";
    // A single quote cannot be escaped inside single quotes: close them, add an escaped quote, and
    // open them again. So it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool exists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling link also counts as a name in use.
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

std::string png_copy_command(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    // A dot in a folder name, or one that starts the file name, begins no extension: photo.heic
    // gives photo-copy.png, but .hidden gives .hidden-copy.png.
    if (dot == std::string::npos || dot <= name_start) dot = path.size();
    const std::string stem = path.substr(0, dot) + "-copy";
    std::string copy = stem + ".png";
    // Numbering starts at 2: when photo-copy.png is there, photo-copy-2.png is tried next.
    for (int n = 2; exists(copy) && n < 1000; ++n) copy = stem + "-" + std::to_string(n) + ".png";
    // The first page or frame only, as the program reads the others.
    return "convert " + shell_word(path + "[0]") + " " + shell_word(copy);
}

std::string picture_failure_line(const PictureResult& result, const std::string& raw_path) {
    const std::string path = shown_name(raw_path);
    const char* p = path.c_str();
    auto text = [&](const char* format, const char* name) {
        std::string s(format);
        for (std::size_t at; (at = s.find("%s")) != std::string::npos;) s.replace(at, 2, name);
        return s;
    };
    if (result.status == PictureStatus::ok) return "";
    if (result.status == PictureStatus::cannot_open) return text("Cannot open input file %s\n", p);
    if (result.status == PictureStatus::no_memory) return text("Insufficient memory to load %s\n", p);
    // PCX files have wordings of their own; the statuses tested above read the same for all
    // formats.
    if (result.format == PictureFormat::pcx) {
        if (result.pcx_status == LoadStatus::too_large)
            return "Input file too large - max uncompressed size is 64K\n";
        return text("Error: %s is not a valid 256-color PCX file\n", p);
    }
    const std::string name = picture_format_name(result.format);
    const std::string kind = name.empty() ? "picture" : name + " picture";
    if (result.status == PictureStatus::too_large) return "Error: " + path + " is too large a " + kind + "\n";
    return "Error: " + path + " is not a readable " + kind + "\n";
}

std::string picture_failure_reason(const PictureResult& result, const std::string& path) {
    if (result.status == PictureStatus::ok || result.reason.empty()) return "";
    std::string text = shown_name(path) + ": " + result.reason;
    // Takes the raw path, since the command has to name the real file and the search for a free
    // name looks on the disk.
    if (result.copy_advised) text += ". A PNG copy that loads: " + png_copy_command(path);
    return text;
}

void print_picture_failure(const PictureResult& result, const std::string& path, std::FILE* out,
                           std::FILE* err) {
    const std::string line = picture_failure_line(result, path);
    std::fputs(line.c_str(), out);
    // Flushed before the second line is written, so the two keep their order when both streams go
    // to the same place.
    std::fflush(out);
    if (const std::string why = picture_failure_reason(result, path); !why.empty()) {
        std::fprintf(err, "tintcrop: %s\n", why.c_str());
        std::fflush(err);
    }
}

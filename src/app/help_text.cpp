#include "app/help_text.h"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/reporter.h"
#include "base/version.h"
#include "capture/framing_numbers.h"
#include "image/greys/greys.h"
#include "ui/keys.h"

void print_usage() {
    print_text(std::string(version_caption) + "  by the tintcrop developers\n\n");
    print_text("Grabs a portion of a 256-color PCX file and converts it to an 8-greyscale TI-85\n");
    print_text("picture stored in the .85S format.\n\n");
    print_text("Usage: TINTCROP pcxfile [outfile[.85S] [string_name]]\n");
}

namespace {

// Where an option's words start; its names and value, when longer, are
// followed by two spaces instead.
constexpr std::size_t words_column = 21;

// The key names, wrapped to end by column 80 from the words' column,
// however many keys there are.
std::string wrapped_key_names() {
    std::istringstream names(key_name_list());
    std::string lines, row;
    for (std::string name; names >> name;) {
        if (!row.empty() && words_column + row.size() + 1 + name.size() > 80) {
            lines += row + "\n";
            row.clear();
        }
        row += (row.empty() ? "" : " ") + name;
    }
    return lines + row;
}

// The dithers as their table names them.
std::string dither_names() {
    std::vector<std::string> dithers;
    for (const DitherRow& row : dither_table) dithers.emplace_back(row.name);
    return or_list(dithers);
}

// Each tone's own dither.
std::string tone_dither_names() {
    return "(default: " + std::string(dither_name(tone_dither(Tone::classic))) + " in the classic tone, " +
           dither_name(tone_dither(Tone::lcd)) + " in the LCD's)";
}

// An option's words with what other tables say filled in.
std::string filled_words(std::string words) {
    const std::pair<const char*, std::string> fills[] = {
        {"{key names}", wrapped_key_names()},        {"{zoom min}", format_zoom(zoom_given_min)},
        {"{zoom max}", format_zoom(zoom_given_max)}, {"{dithers}", dither_names()},
        {"{tone dithers}", tone_dither_names()},
    };
    for (const auto& [mark, text] : fills)
        for (std::size_t at = words.find(mark); at != std::string::npos;
             at = words.find(mark, at + text.size()))
            words.replace(at, std::string(mark).size(), text);
    return words;
}

void print_option(const OptionHelp& option) {
    std::string text = "  " + option.shown;
    text += text.size() < words_column ? std::string(words_column - text.size(), ' ') : "  ";
    const std::string indent = "\n" + std::string(words_column, ' ');
    const std::string words = filled_words(option.words);
    for (std::size_t from = 0;;) {
        const std::size_t end = words.find('\n', from);
        text += words.substr(from, end - from);
        if (end == std::string::npos) break;
        text += indent;
        from = end + 1;
    }
    print_text(text + "\n");
}

} // namespace

void print_options() {
    print_text("\nOptions (before a --):\n");
    for (const OptionHelp& option : options_help()) print_option(option);
    print_text("\nOUTFILE ending in .85i or .86i writes the calculator's own one-bit picture\n"
               "(128x63), .86S a TI-86 string; exit codes of --send: 5 refused on the\n"
               "calculator, 6 out of memory, 7 no answer, 8 interrupted, 9 no cable.\n"
               "\nKeys (F1 lists them in the window; Backspace undoes as Ctrl+Z does):\n");
    for (const std::string& line : key_list_lines(76)) print_text("  " + line + "\n");
    print_text("S aims the window at the subject, as --at auto does, at the zoom shown.\n"
               "After a capture the options that repeat it are shown: the window, --keys\n"
               "and --batch write the same file for the same framing and options.\n"
               "\nThe picture may be PNG, JPEG, HEIC, AVIF, TIFF, GIF, BMP or WebP (recognised\n"
               "by content), or a 256-colour PCX file.\n");
}

/*
 * Writes the program's own description to standard output, in two parts that the caller orders. A
 * --help run prints the usage lines and then the options, while a command line that cannot be
 * read, or that names no picture, gets the usage lines alone. The options text mixes fixed strings
 * with parts built at run time from the key names, the zoom limits, the dither table and the key
 * list. No state is kept between calls, and the only result is the text printed.
 */
#include "app/help_text.h"

#include <sstream>
#include <string>
#include <vector>

#include "app/reporter.h"
#include "base/version.h"
#include "capture/framing_numbers.h"
#include "image/greys/dithers.h"
#include "ui/keys.h"

// These lines also follow an error message, so they stay short and name only the PCX format; the
// other formats are listed at the end of print_options. print_text adds no newline, so each string
// carries its own.
void print_usage() {
    print_text(std::string(version_caption) + "  by the tintcrop developers\n\n");
    print_text("Grabs a portion of a 256-color PCX file and converts it to an 8-greyscale TI-85\n");
    print_text("picture stored in the .85S format.\n\n");
    print_text("Usage: TINTCROP pcxfile [outfile[.85S] [string_name]]\n");
}

// Expects print_usage to have run just before: the newline that opens the first string is the
// blank line between the two parts. An option described in a fixed string here needs its text
// edited by hand when its behaviour changes.
void print_options() {
    print_text("\nOptions (before a --):\n"
               "  --keys SCRIPT      run without a window, holding keys as SCRIPT says:\n"
               "                     steps KEYS or KEYS*N; KEYS is . or names joined by +:\n");
    // The names, wrapped to 80 columns, however many keys there are.
    std::istringstream names(key_name_list());
    // Holds the names gathered for the current line, without the 21-space indent. The test counts
    // indent, row, one space and the next name: with 52 characters in the row, a 6-letter name
    // gives 21 + 52 + 1 + 6 = 80 and still fits, while a 7-letter one gives 81 and starts a new
    // line. An empty row is never printed by the test, so a name too long for any line gets one to
    // itself.
    std::string row;
    for (std::string name; names >> name;) {
        if (!row.empty() && 21 + row.size() + 1 + name.size() > 80) {
            print_text("                     " + row + "\n");
            row.clear();
        }
        // The space goes before a name, not after it, so a row never ends in one and the width
        // test above counts exactly.
        row += (row.empty() ? "" : " ") + name;
    }
    // The loop prints a row only when the next name overflows it, so the last row is still waiting
    // here.
    print_text("                     " + row + "\n");
    print_text("  --at X,Y|auto      start with picture pixel X,Y at the window's centre, or\n"
               "                     (auto) with the window on the subject: what draws the\n"
               "                     eye (detail on a plain surround, strong colour, skin);\n"
               "                     the centre when nothing stands out\n");
    // The limits come from the constants, so this line follows a change to them.
    print_text("  --zoom Z|fit|fill  start at zoom Z (" + format_zoom(zoom_given_min) + " to " +
               format_zoom(zoom_given_max) +
               ";\n"
               "                     over 2048x1024 from what shows it whole), fitted to\n"
               "                     the window or filling it (the picture covers it all)\n");
    // These ranges are typed in, unlike the zoom limits, and must be kept in step with what the
    // options accept.
    print_text("  --surround dark|bright  start with that surround (B toggles it)\n"
               "  --brightness N     add N (-63..63) to the 0..63 brightness before the greys\n"
               "  --contrast F       spread the greys around the middle by F (0.25..4)\n"
               "  --gamma G          lighten (G > 1) or darken (G < 1) the mid-tones (0.25..4)\n");
    // The dithers as their table names them, the default first.
    std::vector<std::string> dithers;
    // Inside this loop `row` is a table entry and hides the string of key names above. The default
    // mark follows Dither::none, not the first position, so reordering the table does not move it
    // to another dither.
    for (const DitherRow& row : dither_table)
        dithers.push_back(std::string(row.name) + (row.dither == Dither::none ? " (default)" : ""));
    print_text("  --dither MODE      " + or_list(dithers) + "\n");
    // The exit codes here are plain digits, so a change in app/exit_codes.h must be repeated in
    // this text. The batch order is not numeric: 4 comes before 3, and 255 before 2.
    print_text("  --tone classic|lcd the DOS greys (default), or linear light placed on the\n"
               "                     LCD's levels (dithered with floyd-steinberg by default)\n"
               "  --auto-levels      stretch the window's darkest 0.5% to 0, lightest to 7\n"
               "  --lcd-gamma G      the LCD's level k shows (k/7)^G of its range (0.25..4)\n"
               "  --look classic|lcd paint the levels as the DOS greys or the LCD's colours\n"
               "                     (default: lcd with --tone lcd, classic otherwise)\n"
               "  --chart FILE.85S   write a chart to find your LCD's --lcd-gamma\n"
               "  --show FILE.85S    check a .85S picture file and show it (with --preview:\n"
               "                     write its PNG instead, no window needed)\n"
               "  --preview FILE     also write the captured 128x64 picture as a PNG (with\n"
               "                     --batch: a folder, one PNG a picture, named as its .85S)\n"
               "  --screenshots DIR  write DIR/view.png and DIR/preview.png of the screens\n"
               "  --batch DIR        convert every PICTURE (a folder: the pictures in it) into\n"
               "                     DIR without a window, framed by --at and --zoom (fill\n"
               "                     by default), on all cores; the exit code is the worst,\n"
               "                     in the order 0, 1, 4, 3, 255, 2\n"
               "  --jobs N           with --batch: at most N pictures at once (default: cores)\n"
               "  --names typeable|as-is  with --batch: names the calculator can type, made\n"
               "                     from each file's own name (default), or cut as a single\n"
               "                     run cuts them\n"
               "  --contact-sheet FILE.png  with --batch: one PNG of every picture, labelled\n"
               "                     with its file and variable name, in the look asked\n"
               "  --no-clobber       never replace an existing file: fail with exit 4 instead\n"
               "                     (a batch counts the picture as kept and goes on)\n"
               "  --send CABLE       send what was written to the calculator (or, given .85S,\n"
               "                     .85i, .86S or .86i files and no picture, those files):\n"
               "                     silverlink, graylink[:PORT], blacklink[:PORT],\n"
               "                     parallel[:PORT] or tilem[:PORT] (an emulator; port 2)\n"
               "  --send-wait S      wait S seconds for the calculator to answer (default 60)\n"
               "  --calc ti85|ti86   the calculator: a batch writes .85S or .86S files for it\n"
               "  -h, --help         show this text\n"
               "  -V, --version      show the version\n"
               "\nOUTFILE ending in .85i or .86i writes the calculator's own one-bit picture\n"
               "(128x63), .86S a TI-86 string; exit codes of --send: 5 refused on the\n"
               "calculator, 6 out of memory, 7 no answer, 8 interrupted, 9 no cable.\n"
               "\nKeys (F1 lists them in the window; Backspace undoes as Ctrl+Z does):\n");
    // The two-space indent is added on top of whatever width the returned lines have.
    for (const std::string& line : key_list_lines(76)) print_text("  " + line + "\n");
    print_text("S aims the window at the subject, as --at auto does, at the zoom shown.\n"
               "After a capture the options that repeat it are shown: the window, --keys\n"
               "and --batch write the same file for the same framing and options.\n"
               "\nThe picture may be PNG, JPEG, HEIC, AVIF, TIFF, GIF, BMP or WebP (recognised\n"
               "by content), or a 256-colour PCX file.\n");
}

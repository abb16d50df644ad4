#pragma once
// A file or variable name as a message shows it. A name of printable text
// (any valid UTF-8 but control characters) is shown as it is; any other is
// quoted as ls and the other coreutils quote for a shell, 'a'$'\n''b', so
// that no byte of it can move the cursor, recolour the terminal or split a
// line, and the name can be pasted back into a shell. Plain standard C++.
#include <string>

std::string shown_name(const std::string& name);

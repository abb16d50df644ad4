#pragma once
// The held-key scripts of `--keys`: whitespace-separated steps, each KEYS or
// KEYS*N, where KEYS is "." (nothing held) or key names joined by '+' (the
// names of view_key_names, in any case).
#include <string>
#include <vector>

#include "keyboard/keyboard.h"

// Fills `steps`; on a malformed script returns false and sets `error` to one
// line that says what is wrong and where.
bool parse_key_script(const std::string& script, std::vector<KeyStep>& steps, std::string& error);

// The view's key names, space-separated, as --help and the errors list them.
std::string key_name_list();

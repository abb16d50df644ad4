#pragma once
// The held-key scripts of `--keys`: whitespace-separated steps, each KEYS or
// KEYS*N, where KEYS is "." (nothing held) or key names joined by '+' (the
// names of view_keys, in any case).
#include <string>
#include <vector>

#include "base/result.h"
#include "keyboard/keyboard.h"
#include "ui/keys.h"

// The steps; for a malformed script, a failure with one line that says what
// is wrong and where.
Result<std::vector<KeyStep>> parse_key_script(const std::string& script);

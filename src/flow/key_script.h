#pragma once
// The held-key scripts of `--keys`: whitespace-separated steps, each KEYS or
// KEYS*N, where KEYS is "." (nothing held) or key names joined by '+'.
#include <string>
#include <vector>

#include "platform/headless.h"

// Fills `steps`; on a malformed script returns false and sets `error` to one
// line that says what is wrong and where.
bool parse_key_script(const std::string& script, std::vector<HeadlessPlatform::Step>& steps,
                      std::string& error);

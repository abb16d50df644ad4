#pragma once
// PNG encoding into memory. The encoder only builds bytes; writing them to a
// file is the job of replace_file, so a PNG output keeps the same promise as
// the .85S file (replaced whole or not at all).
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

// Encodes `height` rows of `width` pixels of `channels` bytes each (1 grey,
// 3 RGB), rows packed without padding: the file's bytes, or a failure with a
// one-line reason when libpng fails, which here means no memory.
Result<std::vector<std::uint8_t>> encode_png(int width, int height, int channels, const std::uint8_t* pixels);

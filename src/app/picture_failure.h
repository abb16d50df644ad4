#pragma once
// What the user reads when a picture does not load: the system's line on
// standard output (the PCX reader's own lines for files no other format
// claims), then the reason on standard error, with a command that writes a
// PNG copy that loads, under a name no file has yet, when a converter can.
#include <string>

#include "image/decode/decode_picture.h"

// The line for standard output, with its newline.
std::string picture_failure_line(const PictureResult& result, const std::string& path);

// The reason line for standard error without the program's name or a
// newline; empty when there is no reason.
std::string picture_failure_reason(const PictureResult& result, const std::string& path);

// "convert 'in.jxl' 'in-copy.png'": a copy named after `path` that no file
// has yet (in-copy.png, in-copy-2.png, ...), both quoted for a POSIX shell.
std::string png_copy_command(const std::string& path);

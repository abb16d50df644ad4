#pragma once
// What every mode that writes or shows does before it starts: the platform
// it runs on, and the outputs it must not replace or cannot write. Each
// check returns 0 to go on, or the exit code it has already reported.
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "keyboard/keyboard.h"
#include "outputs/run_outputs.h"
#include "platform/platform.h"

// The window, or the headless twin holding the script's keys.
std::unique_ptr<Platform> choose_platform(bool scripted, std::vector<KeyStep> steps);

// What a run that writes the calculator file `calc_path` (none when empty)
// writes, with the preview and the screenshots the command line asks for.
RunOutputs outputs_of(const CommandLine& line, const std::string& calc_path);

// --no-clobber: an output that is there already ends the run before
// anything is read or written (the write checks again at its last step).
int keep_existing_outputs(const CommandLine& line, const std::string& output_path);

// The screenshots' folder, looked at before the view opens so that a
// picture framed by hand is not lost to it after Enter.
int check_screenshots(const CommandLine& line);

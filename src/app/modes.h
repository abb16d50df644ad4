#pragma once
// The program's modes, one file each, as the mode table (app/command_line.h)
// names them. Each takes the command line read and checked, and returns the
// run's exit code after saying what happened (app/reporter.h).
#include <string>
#include <vector>

#include "app/command_line.h"
#include "keyboard/keyboard.h"
#include "outputs/naming.h"
#include "platform/platform.h"

// One picture from its names to the outcome's report: the single run, and
// each picture of a batch (`from` then names it in the line).
int convert_picture(CommandLine& line, const Naming& naming, std::vector<KeyStep> steps,
                    const std::string& from = {});

// A picture (the positional arguments name it, its output and its
// variable) converted in the window or by a key script, then sent if asked.
int run_convert(CommandLine& line, const SendRequest& request, std::vector<KeyStep> steps);

// --batch: every picture as a single `--keys enter` run would convert it,
// into the folder, side by side.
int run_batch_mode(CommandLine& line, const SendRequest& request);

// --show: checks a calculator picture file, then writes its preview or shows it.
int run_show(const CommandLine& line, std::vector<KeyStep> steps);

// --chart: the chart as a .85S, and as a PNG when --preview asks.
int run_chart(const CommandLine& line);

// After a run that wrote `paths`: the send, whose failure is the run's exit
// code (the files stay written); otherwise the run's own.
int then_send(const CommandLine& line, const SendRequest& request, const std::vector<std::string>& paths,
              int code);

#pragma once
// The program's entry: reads the command line, picks the mode it asks for
// and returns the run's exit code (app/exit_codes.h). It can run again in
// the same process.

#include "app/exit_codes.h"

int tintcrop_main(int argc, char** argv);

#include "flow/program.h"
int tintcrop_main(int, char**) { return exit_usage; }

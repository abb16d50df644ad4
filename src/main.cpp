/*
 * Passes the command line to tintcrop_main and exits with its result.
 */
#include "app/program.h"

int main(int argc, char** argv) { return tintcrop_main(argc, argv); }

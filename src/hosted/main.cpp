// bmptable BASE: reads BASE.BMP, a 256 x 256 1-bit bitmap, reports its header
// on the console and writes BASE.C, a C table of the coordinates of every
// pixel whose stored bit is 0.
#include "app/run.h"

int main(int argc, char** argv) { return run_command(argc, argv); }

// The run sequence: from the command-line words to the exit status.
#pragma once

#include <string_view>

#include "io/bitmap_input.h"
#include "io/text_output.h"

// The 8-bit status of the value -1, which every failure ends with.
inline constexpr int failure_status = 255;

// The whole program: takes the base name from argv[1], converts BASE.BMP
// into BASE.C and gives the exit status; fails with a message on the console
// and failure_status when there is no base name or a file cannot be opened
// or created.
int run_command(int argc, char** argv);

// The names a run writes: the base name into the table head, the input
// name into the report.
struct RunNames {
    std::string_view base_name;
    std::string_view input_name;
};

// Runs the header and the table stage on the open files, then closes the
// input and the table. Gives 0 for a whole table that reached its file, and
// failure_status for a compressed bitmap, an input that ends early or a
// failed write. The console is written out after each stage.
int convert(BitmapInput& input, TextOutput& table, TextOutput& console, RunNames names);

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

// The names of a run: the base name goes into the table head, the input
// name into the report, and the table replaces the output name.
struct RunNames {
    std::string_view base_name;
    std::string_view input_name;
    const char* output_name;
};

// Runs the header and the table stage on the open files, closes the input
// and the table, and commits the table's replacement
// (platform::create_replacement) when the table is whole, or discards it.
// Gives 0 for a whole table that replaced the output; failure_status for a
// compressed bitmap, an input that ends early or fails, and for a table that
// could not be written, closed or renamed, which also prints the failed-write
// message. The console is written out after each stage.
int convert(BitmapInput& input, TextOutput& table, TextOutput& console, RunNames names);

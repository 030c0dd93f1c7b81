// The table stage: one C initialiser entry per pixel whose stored bit is 0.
#pragma once

#include <string_view>

#include "io/bitmap_input.h"
#include "io/text_output.h"

// Reads the 256 rows of 32 pixel bytes that follow the colour table and
// writes the note, the table head, the entries and the closing line to
// table. Gives true when the table is complete; when the input ends first,
// or a read of it fails, prints the end-of-input or the failed-read message
// on the console, leaves the table without its closing line and gives false.
bool write_table(BitmapInput& input, TextOutput& table, TextOutput& console, std::string_view base_name);

// bmptable-prepare --check: what bmptable will make of a bitmap, in plain
// English.
#pragma once

#include <cstdio>

// The verdicts, which are also the exit status of --check.
enum class CheckVerdict {
    // bmptable lists the dark pixels of an exact 256 x 256 1-bit bitmap
    // with its rows at byte 62.
    exact = 0,
    // bmptable writes a table, but likely not the one wanted.
    doubtful = 1,
    // bmptable refuses the file, or it cannot be read.
    refused = 2,
};

// Explains on out what bmptable will do with the file at path (the path
// itself, not a base name), with the command that fixes it; with preview,
// also draws the pixels that go into the table. Fails with the verdict
// refused, and says why, when the file cannot be read.
CheckVerdict check_bitmap(const char* path, bool preview, std::FILE* out);

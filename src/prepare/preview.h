// The terminal preview of what goes into the table: the 256 x 256 square in
// Unicode block characters, in 36 lines within 80 columns.
#pragma once

#include <cstdio>
#include <span>

// Draws the pixels bmptable lists from pixel_rows, the bytes of a bitmap from
// byte 62 on, as bmptable reads them (256 rows of 32 bytes, the first row
// stored labelled 255), with the row labelled 0 at the top, in a frame with
// the coordinates along its edges. Each character shows 4 x 8 pixels as four
// quarter blocks of 2 x 4, a quarter inked when any of its pixels is, so that
// the square keeps its shape and a line one pixel thin stays visible. Rows
// missing from a short span are drawn as paper. Fails only as out fails.
void write_preview(std::span<const unsigned char> pixel_rows, std::FILE* out);

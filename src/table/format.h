// The fixed texts of a table file, as the table stage writes them through a
// TextOutput (each '\n' goes out as CR LF) and as bmptable-finish reads them:
//
//   note, then an empty line
//   base name, head_suffix
//   one entry line per pixel of index 0: "{%3d,%3d},\n", "{%3d,%d},\n" for x mod 8 = 7
//   closing_line
#pragma once

#include <string_view>

#include "bitmap/messages.h"

namespace table_format {

// The note and the empty line after it, in Shift-JIS, and the note alone in
// UTF-8, for the files bmptable-finish writes.
inline constexpr std::string_view note = messages::fix_by_hand.shift_jis;
inline constexpr std::string_view note_utf8 = messages::fix_by_hand.utf8;

inline constexpr std::string_view head_suffix = "_table [][2]= {\n";
inline constexpr std::string_view closing_line = "};\n";

// In each byte the leftmost of its pixels is the most significant bit; the
// entries of the last pixel of a byte carry y unpadded.
inline constexpr int pixels_per_byte = 8;

} // namespace table_format

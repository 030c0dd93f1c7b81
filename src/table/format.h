// The fixed texts of a table file, as the table stage writes them through a
// TextOutput (each '\n' goes out as CR LF) and as bmptable-finish reads them:
//
//   note, then an empty line
//   base name, head_suffix
//   one entry line per pixel of index 0: "{%3d,%3d},\n", "{%3d,%d},\n" for x mod 8 = 7
//   closing_line
#pragma once

#include <string_view>

namespace table_format {

// 配列サイズと末尾のカンマは手動で修正してください。 (Shift-JIS)
inline constexpr std::string_view note =
    "\x94\x7a\x97\xf1\x83\x54\x83\x43\x83\x59\x82\xc6\x96\x96\x94\xf6\x82\xcc\x83\x4a\x83\x93\x83\x7d"
    "\x82\xcd\x8e\xe8\x93\xae\x82\xc5\x8f\x43\x90\xb3\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42\n\n";
// The same note in UTF-8 without its line ends, for the files
// bmptable-finish writes; a test holds the two equal.
inline constexpr std::string_view note_utf8 = "配列サイズと末尾のカンマは手動で修正してください。";

inline constexpr std::string_view head_suffix = "_table [][2]= {\n";
inline constexpr std::string_view closing_line = "};\n";

// In each byte the leftmost of its pixels is the most significant bit; the
// entries of the last pixel of a byte carry y unpadded.
inline constexpr int pixels_per_byte = 8;

} // namespace table_format

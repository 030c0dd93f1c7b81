// What the web page and the preparation module (wasm_entry.cpp) pass each
// other: the words of a request and of a report, and their bits. The page
// reads them from web/facts.js, which page_facts.cpp makes from here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace page_module {

// The words of bmptable_prepare's and bmptable_advice's request, in this
// order; the frame is the one chosen, from 1, or 0 when none is.
enum RequestWord { width_word, height_word, threshold_word, flags_word, x_word, y_word, frame_word, request_words };
// The words of its report.
inline constexpr std::size_t report_words = 8;

// The bits of the flags word.
inline constexpr int invert_flag = 1;
inline constexpr int dither_flag = 2;
inline constexpr int fit_flag = 4;
inline constexpr int center_flag = 8;
inline constexpr int at_flag = 16;
inline constexpr int trim_flag = 32;
inline constexpr int opaque_flag = 64;
// The transforms' bits, from bit 8: dithering other than Floyd-Steinberg
// (with dither_flag), the background, the turn, the flips, the stretches.
inline constexpr int atkinson_flag = 1 << 8;
inline constexpr int bayer_flag = 1 << 9;
inline constexpr int black_background_flag = 1 << 10;
inline constexpr int rotate_90_flag = 1 << 11; // with rotate_180_flag, 270
inline constexpr int rotate_180_flag = 1 << 12;
inline constexpr int flip_horizontal_flag = 1 << 13;
inline constexpr int flip_vertical_flag = 1 << 14;
inline constexpr int stretch_width_flag = 1 << 15;
inline constexpr int stretch_height_flag = 1 << 16;

// The bits of the report's last word.
inline constexpr std::uint32_t mostly_ink_bit = 1;
inline constexpr std::uint32_t no_ink_bit = 2;
inline constexpr std::uint32_t thin_lines_lost_bit = 4;
inline constexpr std::uint32_t clipped_bit = 8;

// The most bytes of a file the page hands bmptable_file_type().
inline constexpr std::size_t file_type_bytes = 512;

} // namespace page_module

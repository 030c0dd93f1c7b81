// The header stage: decodes and reports the bitmap's headers and decides
// whether the table can be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "io/bitmap_input.h"
#include "io/text_output.h"

// The bitmap file header (14 bytes) and information header (40 bytes).
inline constexpr std::size_t header_size = 54;
// The picture the table is made for: 256 x 256 pixels, 1 bit each.
inline constexpr int picture_side = 256;
// The headers and the two-entry colour table of a 1-bit bitmap; the pixel
// rows are taken to start right after them.
inline constexpr std::size_t pixel_data_offset = 62;
// 256 rows of 32 bytes, 8 pixels a byte.
inline constexpr std::size_t pixel_data_size = picture_side * picture_side / 8;
// All the run ever reads of a bitmap.
inline constexpr std::size_t bitmap_bytes_used = pixel_data_offset + pixel_data_size;

struct HeaderSummary {
    std::uint32_t bfOffBits = 0;
    std::uint32_t bcWidth = 0;
    std::uint32_t bcHeight = 0;
    std::uint16_t bcBitCount = 0;
    std::uint32_t biCompression = 0;
};

enum class RunOutcome { go_on, stop };

// Decodes the fields the run uses from the little-endian headers.
HeaderSummary decode_header(std::span<const unsigned char, header_size> header);

// The warnings the header stage prints for a summary, in the order it prints
// them. A compressed bitmap stops the run, so its data offset is not checked.
struct HeaderChecks {
    bool not_256_square = false;
    bool not_monochrome = false;
    bool compressed = false;
    bool not_at_62 = false;
};

// Applies the checks of the header stage; never fails.
HeaderChecks check_header(const HeaderSummary& summary);

// Reads the headers, prints the report and warnings on the console, and
// decides whether the table is written: go_on, with the colour table
// skipped, or stop for a compressed bitmap. Never fails: bytes missing from a
// short file read as zero.
RunOutcome report_header_and_decide(BitmapInput& input, TextOutput& console, std::string_view input_name);

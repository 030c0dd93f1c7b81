// The header stage: decodes and reports the bitmap's headers and decides
// whether the table can be written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "bitmap/layout.h"
#include "io/bitmap_input.h"
#include "io/text_output.h"

struct HeaderSummary {
    std::uint32_t bfOffBits = 0;
    std::uint32_t bcWidth = 0;
    std::uint32_t bcHeight = 0;
    std::uint16_t bcBitCount = 0;
    std::uint32_t biCompression = 0;
};

enum class RunOutcome { go_on, stop };

// Decodes the fields the run uses from the little-endian headers.
HeaderSummary decode_header(std::span<const unsigned char, headers_size> header);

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

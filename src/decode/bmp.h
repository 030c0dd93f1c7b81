// The BMP reader: Windows and OS/2 bitmaps, and the bitmaps inside icons and
// cursors, into the preparation's RGBA pixels, in one pass over the file.
//
//   headers     as src/bitmap/info_header.h draws them;
//   pixel rows  from the offset of the file header, bottom row first (top
//               row first when the height is negative), each padded to 4
//               bytes: 1, 2, 4 and 8 bits an index into the colour table,
//               most significant bits first; 16 and 32 bits a little-endian
//               value cut into colours by the masks (BI_RGB: 5-5-5 and
//               8-8-8, the fourth byte unused); 24 bits B, G, R;
//   RLE8, RLE4  pairs: a count and an index (RLE4: two indexes taken in
//               turn), or 0 and an escape: 0 the end of a row, 1 the end
//               of the bitmap, 2 a move right and up by the next two bytes,
//               3 or more that many indexes stored as they are, padded to
//               2 bytes. Pixels the stream never sets are transparent, the
//               paper.
//   icons       the information header gives twice the height; after the
//               pixels comes the AND mask, 1 bit a pixel, rows padded to 4
//               bytes, a 1 a transparent pixel (32-bit entries have alpha
//               of their own instead).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "bitmap/info_header.h"
#include "decode/decode.h"

namespace prepare {

enum class BmpOutcome { read, refused, too_large, out_of_memory };

struct BmpReading {
    bitmap::InfoHeader header;
    // For the report: "8 bits, RLE8, V5 header, top-down".
    std::string kind;
    // When refused, what is odd, completing "a BMP ": "with 64 bits per pixel".
    std::string problem;
    // Some pixels index past the colour table; they were read as black.
    bool past_colour_table = false;
};

// Reads the BMP file into out (its size and pixels; format and kind are
// left to the caller); or, uncompressed, its rows into sink when it takes
// them, out then holding none. Fails with refused and reading.problem set,
// with too_large before allocating anything when the picture is beyond
// limits, or with out_of_memory.
BmpOutcome read_bmp(std::span<const std::uint8_t> file, const DecodeLimits& limits, Decoded& out, BmpReading& reading,
                    RowSink* sink = nullptr);

// Reads an icon's or cursor's bitmap entry, an information header without
// the file header, its colour table, pixels and AND mask. Fails as
// read_bmp().
BmpOutcome read_icon_bitmap(std::span<const std::uint8_t> entry, const DecodeLimits& limits, Decoded& out,
                            BmpReading& reading);

// What a fault of the headers makes of a bitmap, completing "a BMP ". Cannot
// fail.
std::string header_fault_text(bitmap::HeaderFault fault, const bitmap::InfoHeader& header);

// Completes a reading for decode_picture(): the report's kind and warning in
// out, or failure set from the outcome for a picture of the format ("BMP",
// "icon", "cursor"). Gives whether the picture was read.
bool finish_bitmap(BmpOutcome outcome, const BmpReading& reading, std::string_view format, Decoded& out,
                   DecodeFailure& failure);

} // namespace prepare

// The headers at the start of a Windows or OS/2 bitmap, every variant, as
// bmptable-prepare's BMP reader and its --check decode them (bmptable's header
// stage reads the fixed offsets of layout.h, whose names are used here):
//
//   file header, 14 bytes: "BM", file size u32, two reserved u16, offset of
//   the pixel rows u32;
//   information header, its size (u32) first:
//     12      OS/2 1.x: width u16, height s16, planes u16, bits u16;
//     40      width s32, height s32 (negative: rows stored top-down), planes
//             u16, bits u16, compression u32, image size u32, resolutions
//             2 x s32, colours used u32, colours important u32;
//     16..64  OS/2 2.x: the 40-byte layout, cut anywhere after the bits (the
//             rest reads as 0), and OS/2's own fields after it; its
//             compression 3 is Huffman 1D and 4 RLE24;
//     52, 56  the 40-byte one, then the red, green and blue masks (and alpha);
//     108     V4: the four masks, then the colour space;
//     124     V5: the same, then the intent and an embedded profile;
//   after a 40-byte header, the three masks of compression 3 (four of 6);
//   then the colour table: B, G, R and a byte of 0 an entry (B, G, R in
//   OS/2 1.x), up to the pixel rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "bitmap/layout.h"

namespace bitmap {

// The offsets and sizes are layout.h's; the longer Windows headers' sizes:
inline constexpr std::uint32_t v4_header_size = 108;
inline constexpr std::uint32_t v5_header_size = 124;

// The little-endian value at at of b, 0 past its end. Cannot fail.
inline std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at)
{
    return at + 2 <= b.size() ? static_cast<std::uint32_t>(b[at] | b[at + 1] << 8) : 0u;
}
inline std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

enum class Compression { rgb, rle8, rle4, bitfields, jpeg, png, alpha_bitfields, huffman, rle24, other };

// What stands in the way of reading a bitmap's pixels from its headers.
enum class HeaderFault {
    none,
    not_a_bitmap, // it does not start with "BM"
    short_headers, // the file ends inside its headers
    unknown_size, // an information header of a size no bitmap has
    bad_planes, // planes other than 1
    bad_bit_count, // bits per pixel other than 1, 2, 4, 8, 16, 24, 32
    bad_compression, // a compression code no bitmap has, or one its bits cannot have
    embedded, // JPEG or PNG inside
    not_read, // Huffman 1D, RLE24
    bad_size, // a width of 0 or below, a height of 0
};

struct InfoHeader {
    std::uint32_t file_size = 0;
    std::uint32_t data_offset = 0;
    std::uint32_t info_size = 0;
    bool os2 = false; // OS/2 1.x or 2.x
    std::int64_t width = 0;
    // As stored: negative for rows stored top-down.
    std::int64_t height = 0;
    std::uint32_t planes = 0;
    std::uint32_t bit_count = 0;
    std::uint32_t compression_code = 0;
    Compression compression = Compression::rgb;
    std::uint32_t colours_used = 0;
    // Red, green, blue, alpha; those of BI_RGB when the file gives none. An
    // alpha mask only where the header says there is alpha.
    std::uint32_t masks[4] = {};
    // Where the colour table starts (right after the headers and masks, even
    // where there is none), the size of an entry (3 or 4), and the entries
    // it holds before the pixel rows (and the end of the file); 0 entries for
    // more than 8 bits.
    std::size_t palette_at = 0;
    std::size_t palette_entry = 0;
    std::uint32_t palette_count = 0;
    // The entries the pixels may index: 2 to the bits, at most 256.
    std::uint32_t palette_needed = 0;

    bool top_down() const { return height < 0; }
    std::uint64_t rows() const { return static_cast<std::uint64_t>(height < 0 ? -height : height); }
    // The bytes of a stored row, padded to 4.
    std::uint64_t row_bytes() const { return (static_cast<std::uint64_t>(width) * bit_count + 31) / 32 * 4; }
};

// Decodes the headers at the start of file (the whole file, or a start that
// holds the headers) into header. Fails with the first fault met; the
// fields read before it are set.
HeaderFault read_info_header(std::span<const std::uint8_t> file, InfoHeader& header);

// An information header without the file header, as in an icon: the same,
// the colour table right after the header.
HeaderFault read_dib_header(std::span<const std::uint8_t> dib, InfoHeader& header);

} // namespace bitmap

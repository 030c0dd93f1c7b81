// The bitmap bmptable reads, byte by byte. Every number is little-endian.
//
//   offset  size  field            in a BASE.BMP made by bmptable-prepare
//   ------  ----  ---------------  ---------------------------------------
//   The file header (BITMAPFILEHEADER), 14 bytes:
//        0     2  bfType           "BM"
//        2     4  bfSize           8,254, the size of the file
//        6     4  bfReserved1, 2   0
//       10     4  bfOffBits        62, where the pixel rows start
//   The information header (BITMAPINFOHEADER), 40 bytes:
//       14     4  biSize           40, the size of this header
//       18     4  biWidth          256 (bmptable's report: bcWidth)
//       22     4  biHeight         256, positive: the bottom row first
//       26     2  biPlanes         1
//       28     2  biBitCount       1 (bcBitCount)
//       30     4  biCompression    0, none (biCompression)
//       34     4  biSizeImage      8,192
//       38     4  biXPelsPerMeter  2,835 (72 dpi)
//       42     4  biYPelsPerMeter  2,835
//       46     4  biClrUsed        2
//       50     4  biClrImportant   2
//   The colour table, an entry of blue, green, red and 0 for each index:
//       54     4  index 0          0 0 0 0: black, the ink, which the table lists
//       58     4  index 1          255 255 255 0: white, the paper
//   The pixels:
//       62  8192  256 rows of 32 bytes, 8 pixels a byte from the high bit,
//                 the bottom row first; bmptable labels the first row stored 255
//
// bmptable reads the fields at these offsets whatever the header's size
// says, skips the colour table, and reads the rows from byte 62 whatever
// bfOffBits says. Other bitmaps differ: an OS/2 1.x header (biSize 12) has
// 16-bit fields, bit fields (biCompression 3 or 6) put 12 or 16 bytes of
// masks before the colour table, and longer headers push it further.
#pragma once

#include <cstddef>

namespace bitmap_field {

inline constexpr std::size_t type = 0;
inline constexpr std::size_t file_size = 2;
inline constexpr std::size_t data_offset = 10;
inline constexpr std::size_t info_size = 14;
inline constexpr std::size_t width = 18;
inline constexpr std::size_t height = 22;
inline constexpr std::size_t planes = 26;
inline constexpr std::size_t bit_count = 28;
inline constexpr std::size_t compression = 30;
inline constexpr std::size_t image_size = 34;
inline constexpr std::size_t x_resolution = 38;
inline constexpr std::size_t y_resolution = 42;
inline constexpr std::size_t colours_used = 46;
inline constexpr std::size_t colours_important = 50;
inline constexpr std::size_t colour_table = 54;

// The 16-bit fields of an OS/2 1.x header, which follows the file header.
inline constexpr std::size_t core_width = 18;
inline constexpr std::size_t core_height = 20;
inline constexpr std::size_t core_planes = 22;
inline constexpr std::size_t core_bit_count = 24;

} // namespace bitmap_field

// The sizes of the two headers, and of the information header of OS/2 1.x.
inline constexpr std::size_t file_header_size = 14;
inline constexpr std::size_t info_header_size = 40;
inline constexpr std::size_t core_header_size = 12;
// The file header and the information header: what bmptable decodes.
inline constexpr std::size_t headers_size = file_header_size + info_header_size;
// A colour table entry: blue, green, red and 0 (3 bytes in OS/2 1.x).
inline constexpr std::size_t colour_entry_size = 4;
inline constexpr std::size_t core_colour_entry_size = 3;
// The headers and the two-entry colour table of a 1-bit bitmap; the pixel
// rows are taken to start right after them.
inline constexpr std::size_t pixel_data_offset = headers_size + 2 * colour_entry_size;
// The picture the table is made for: 256 x 256 pixels, 1 bit each.
inline constexpr int picture_side = 256;
inline constexpr std::size_t row_size = picture_side / 8;
// 256 rows of 32 bytes, 8 pixels a byte.
inline constexpr std::size_t pixel_data_size = row_size * picture_side;
// All the run ever reads of a bitmap, and the size of a BASE.BMP.
inline constexpr std::size_t bitmap_bytes_used = pixel_data_offset + pixel_data_size;

// The compression codes of biCompression that put masks before the colour
// table, and how many bytes of them.
inline constexpr unsigned bit_fields = 3;
inline constexpr unsigned alpha_bit_fields = 6;
inline constexpr std::size_t bit_fields_size = 12;
inline constexpr std::size_t alpha_bit_fields_size = 16;

static_assert(pixel_data_offset == 62 && bitmap_bytes_used == 8254);

/*
 * Turns the first bytes of a bitmap into a console report, warnings and the choice to go on or
 * stop. report_header_and_decide() drives the rest: it reads the headers, has decode_header() pick
 * out the little-endian fields, prints them, then prints a text for each flag check_header() sets.
 * Decoding and checking touch neither stream. The input must stand at the start of the file, and
 * on go_on it has been moved past the colour table, ready for the pixel rows.
 */
#include "bitmap/header.h"

#include <array>

#include "bitmap/info_header.h"

namespace {

// Shift-JIS texts, each shown in its Japanese above it.

// 画像サイズが２５６×２５６じゃありません！
constexpr std::string_view not_256_square =
    "\x89\xe6\x91\x9c\x83\x54\x83\x43\x83\x59\x82\xaa\x82\x51\x82\x54\x82\x55\x81\x7e"
    "\x82\x51\x82\x54\x82\x55\x82\xb6\x82\xe1\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x49\n";
// モノクロじゃありません！
constexpr std::string_view not_monochrome =
    "\x83\x82\x83\x6d\x83\x4e\x83\x8d\x82\xb6\x82\xe1\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x49\n";
// 無圧縮じゃありません！
constexpr std::string_view not_uncompressed =
    "\x96\xb3\x88\xb3\x8f\x6b\x82\xb6\x82\xe1\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x49\n";

// 画像データのオフセットが６２じゃありません！
constexpr std::string_view not_at_62 =
    "\x89\xe6\x91\x9c\x83\x66\x81\x5b\x83\x5e\x82\xcc\x83\x49\x83\x74\x83\x5a\x83\x62\x83\x67\x82\xaa"
    "\x82\x55\x82\x51\x82\xb6\x82\xe1\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x49\n";

constexpr std::size_t file_header_size = bitmap::file_header_bytes;
constexpr std::size_t colour_table_size = pixel_data_offset - header_size;

std::uint32_t read_u16(const unsigned char* at) { return static_cast<std::uint32_t>(at[0] | at[1] << 8); }

// Both halves are unsigned and at most 0xFFFF, so the shift loses no bits; << binds tighter than
// |. The bytes 3E 00 00 00 give 62.
std::uint32_t read_u32(const unsigned char* at) { return read_u16(at) | read_u16(at + 2) << 16; }

void put_field(TextOutput& console, std::string_view label, std::uint32_t value)
{
    console.put(label);
    console.put_number(value);
    console.put("\n");
}

} // namespace

HeaderSummary decode_header(std::span<const unsigned char, header_size> header)
{
    HeaderSummary summary;
    // The fields of a 40-byte information header, whatever the header's size.
    summary.bfOffBits = read_u32(&header[bitmap::data_offset_at]);
    summary.bcWidth = read_u32(&header[bitmap::width_at]);
    summary.bcHeight = read_u32(&header[bitmap::height_at]);
    summary.bcBitCount = static_cast<std::uint16_t>(read_u16(&header[bitmap::bit_count_at]));
    summary.biCompression = read_u32(&header[bitmap::compression_at]);
    return summary;
}

HeaderChecks check_header(const HeaderSummary& summary)
{
    HeaderChecks warnings;
    // The fields are unsigned, so a top-down bitmap, whose height is stored negative, gets the
    // warning too: -256 reads as 4294967040.
    warnings.not_256_square = summary.bcWidth != picture_side || summary.bcHeight != picture_side;
    warnings.not_monochrome = summary.bcBitCount != 1;
    warnings.compressed = summary.biCompression != 0;
    // The rows are read from byte 62 all the same: this says the table is
    // likely not the picture.
    warnings.not_at_62 = !warnings.compressed && summary.bfOffBits != pixel_data_offset;
    return warnings;
}

RunOutcome report_header_and_decide(BitmapInput& input, TextOutput& console, std::string_view input_name)
{
    // Zeroed because the reads below are not checked: what a short file does not fill decodes as
    // 0. An empty file thus reports four zeros, draws the size, monochrome and offset warnings,
    // and still goes on.
    std::array<unsigned char, header_size> header{};
    input.read(header.data(), file_header_size);
    input.read(header.data() + file_header_size, header_size - file_header_size);
    const HeaderSummary summary = decode_header(header);

    console.put("FILE NAME ");
    console.put(input_name);
    console.put("\n");
    put_field(console, "bcWidth : ", summary.bcWidth);
    put_field(console, "bcHeight : ", summary.bcHeight);
    put_field(console, "bcBitCount : ", summary.bcBitCount);
    put_field(console, "biCompression : ", summary.biCompression);

    const HeaderChecks warnings = check_header(summary);
    if (warnings.not_256_square)
        console.put(not_256_square);
    if (warnings.not_monochrome)
        console.put(not_monochrome);
    // Stops after the report and the earlier warnings are put out, but before the colour table is
    // skipped, so the input stays just behind the headers.
    if (warnings.compressed) {
        console.put(not_uncompressed);
        return RunOutcome::stop;
    }
    if (warnings.not_at_62)
        console.put(not_at_62);

    // The colour table: index 0 is taken to be the colour wanted, whatever
    // the table says.
    for (std::size_t i = 0; i < colour_table_size; ++i)
        input.read_byte();
    return RunOutcome::go_on;
}

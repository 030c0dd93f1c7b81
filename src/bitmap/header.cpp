#include "bitmap/header.h"

#include <array>

#include "bitmap/messages.h"

namespace {

// The Shift-JIS bytes, taken at compile time so that only they are in the program.
constexpr std::string_view not_256_square_text = messages::not_256_square.shift_jis;
constexpr std::string_view not_monochrome_text = messages::not_monochrome.shift_jis;
constexpr std::string_view not_uncompressed_text = messages::not_uncompressed.shift_jis;
constexpr std::string_view not_at_62_text = messages::not_at_62.shift_jis;

constexpr std::size_t colour_table_size = pixel_data_offset - headers_size;

std::uint32_t read_u16(const unsigned char* at) { return static_cast<std::uint32_t>(at[0] | at[1] << 8); }

std::uint32_t read_u32(const unsigned char* at) { return read_u16(at) | read_u16(at + 2) << 16; }

void put_field(TextOutput& console, std::string_view label, std::uint32_t value)
{
    console.put(label);
    console.put_number(value);
    console.put("\n");
}

} // namespace

HeaderSummary decode_header(std::span<const unsigned char, headers_size> header)
{
    HeaderSummary summary;
    summary.bfOffBits = read_u32(&header[bitmap_field::data_offset]);
    summary.bcWidth = read_u32(&header[bitmap_field::width]);
    summary.bcHeight = read_u32(&header[bitmap_field::height]);
    summary.bcBitCount = static_cast<std::uint16_t>(read_u16(&header[bitmap_field::bit_count]));
    summary.biCompression = read_u32(&header[bitmap_field::compression]);
    return summary;
}

HeaderChecks check_header(const HeaderSummary& summary)
{
    HeaderChecks warnings;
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
    std::array<unsigned char, headers_size> header{};
    input.read(header.data(), file_header_size);
    input.read(header.data() + file_header_size, headers_size - file_header_size);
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
        console.put(not_256_square_text);
    if (warnings.not_monochrome)
        console.put(not_monochrome_text);
    if (warnings.compressed) {
        console.put(not_uncompressed_text);
        return RunOutcome::stop;
    }
    if (warnings.not_at_62)
        console.put(not_at_62_text);

    // The colour table: index 0 is taken to be the colour wanted, whatever
    // the table says.
    for (std::size_t i = 0; i < colour_table_size; ++i)
        input.read_byte();
    return RunOutcome::go_on;
}

#include "bitmap/info_header.h"

#include <cstdint>

namespace bitmap {

namespace {

// Where a field of the information header lies from the header's start.
constexpr std::size_t in_header(std::size_t field_at) { return field_at - bitmap_field::info_size; }

// The compression a code names in a Windows or an OS/2 2.x header. Cannot
// fail.
Compression compression_of(std::uint32_t code, bool os2)
{
    switch (code) {
    case 0: return Compression::rgb;
    case 1: return Compression::rle8;
    case 2: return Compression::rle4;
    case 3: return os2 ? Compression::huffman : Compression::bitfields;
    case 4: return os2 ? Compression::rle24 : Compression::jpeg;
    case 5: return Compression::png;
    case 6: return Compression::alpha_bitfields;
    default: return Compression::other;
    }
}

// Whether the bits and the compression go together. Cannot fail.
bool compression_fits(Compression compression, std::uint32_t bits)
{
    switch (compression) {
    case Compression::rgb: return bits != 0;
    case Compression::rle8: return bits == 8;
    case Compression::rle4: return bits == 4;
    case Compression::bitfields:
    case Compression::alpha_bitfields: return bits == 16 || bits == 32;
    case Compression::huffman: return bits == 1;
    case Compression::rle24: return bits == 24;
    default: return true;
    }
}

// Where an information header lies in the bytes: its start, and where its
// colour table ends at the latest.
struct Place {
    std::size_t at;
    std::uint64_t palette_end;
};

// Reads the header's size at at of b and whether it is OS/2's. Fails as
// read_info_header().
HeaderFault read_size(std::span<const std::uint8_t> b, std::size_t at, InfoHeader& h)
{
    if (b.size() < at + 4)
        return HeaderFault::short_headers;
    h.info_size = u32(b, at);
    const std::uint32_t size = h.info_size;
    const bool windows =
        size == info_header_size || size == 52 || size == 56 || size == v4_header_size || size == v5_header_size;
    if (size != core_header_size && !windows && !(size >= 16 && size <= 64))
        return HeaderFault::unknown_size;
    if (b.size() < at + size)
        return HeaderFault::short_headers;
    h.os2 = !windows;
    return HeaderFault::none;
}

// Reads the size, planes, bits, compression and colours of the header of
// h.info_size bytes at at of b, which holds it. Cannot fail.
void read_fields(std::span<const std::uint8_t> b, std::size_t at, InfoHeader& h)
{
    const std::uint32_t size = h.info_size;
    // An OS/2 2.x header may be cut short: the fields it leaves out are 0,
    // as in the 40-byte one.
    const auto field = [&](std::size_t offset, bool wide) {
        if (offset + (wide ? 4 : 2) > size)
            return std::uint32_t{0};
        return wide ? u32(b, at + offset) : u16(b, at + offset);
    };
    if (size == core_header_size) {
        h.width = u16(b, at + in_header(bitmap_field::core_width));
        h.height = u16(b, at + in_header(bitmap_field::core_height));
        h.planes = u16(b, at + in_header(bitmap_field::core_planes));
        h.bit_count = u16(b, at + in_header(bitmap_field::core_bit_count));
    } else {
        using namespace bitmap_field;
        h.width = static_cast<std::int32_t>(field(in_header(width), true));
        h.height = static_cast<std::int32_t>(field(in_header(height), true));
        h.planes = field(in_header(planes), false);
        h.bit_count = field(in_header(bit_count), false);
        h.compression_code = field(in_header(compression), true);
        h.colours_used = field(in_header(colours_used), true);
    }
    h.compression = compression_of(h.compression_code, h.os2);
}

// Whether the fields read describe pixels this reader takes. Fails as
// read_info_header().
HeaderFault check_fields(const InfoHeader& h)
{
    if (h.planes != 1)
        return HeaderFault::bad_planes;
    if (h.compression == Compression::jpeg || h.compression == Compression::png)
        return HeaderFault::embedded;
    const std::uint32_t bits = h.bit_count;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return HeaderFault::bad_bit_count;
    if (h.compression == Compression::other || !compression_fits(h.compression, bits))
        return HeaderFault::bad_compression;
    if (h.compression == Compression::huffman || h.compression == Compression::rle24)
        return HeaderFault::not_read;
    // A height of -2^31 has no positive counterpart.
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN)
        return HeaderFault::bad_size;
    return HeaderFault::none;
}

// Reads the masks of the header at at of b (those of BI_RGB when it has
// none) and where its colour table starts, after them. Fails as
// read_info_header().
HeaderFault read_masks(std::span<const std::uint8_t> b, std::size_t at, InfoHeader& h)
{
    const std::uint32_t size = h.info_size;
    std::size_t table_at = at + size;
    if (h.compression == Compression::bitfields || h.compression == Compression::alpha_bitfields) {
        // After a 40-byte header, or inside a longer one; alpha where the
        // compression or the header names it.
        const bool alpha = h.compression == Compression::alpha_bitfields || size >= 56;
        const std::size_t masks_size = alpha ? alpha_bit_fields_size : bit_fields_size;
        const std::size_t masks_at = size == info_header_size ? table_at : at + info_header_size;
        if (b.size() < masks_at + masks_size)
            return HeaderFault::short_headers;
        for (std::size_t i = 0; i < masks_size / 4; ++i)
            h.masks[i] = u32(b, masks_at + 4 * i);
        if (size == info_header_size)
            table_at += masks_size;
    } else if (h.bit_count == 16) {
        h.masks[0] = 0x7C00;
        h.masks[1] = 0x03E0;
        h.masks[2] = 0x001F;
    } else if (h.bit_count >= 24) {
        h.masks[0] = 0xFF0000;
        h.masks[1] = 0x00FF00;
        h.masks[2] = 0x0000FF;
    }
    h.palette_at = table_at;
    return HeaderFault::none;
}

// Works out the colour table's entries: those the pixels may index, and
// those b holds before palette_end. Cannot fail.
void read_palette_extent(std::span<const std::uint8_t> b, std::uint64_t palette_end, InfoHeader& h)
{
    const std::size_t table_at = h.palette_at;
    h.palette_entry = h.info_size == core_header_size ? core_colour_entry_size : colour_entry_size;
    if (h.bit_count > 8)
        return;
    h.palette_needed = 1u << h.bit_count;
    const std::uint32_t declared =
        h.colours_used != 0 && h.colours_used < h.palette_needed ? h.colours_used : h.palette_needed;
    // The table ends at the pixel rows, or at the end of the file when
    // the rows start inside it.
    std::uint64_t end = palette_end > table_at ? palette_end : b.size();
    if (end > b.size())
        end = b.size();
    const std::uint64_t room = end > table_at ? (end - table_at) / h.palette_entry : 0;
    h.palette_count = room < declared ? static_cast<std::uint32_t>(room) : declared;
}

// Decodes the information header at place of b. Fails as
// read_info_header().
HeaderFault read_from(std::span<const std::uint8_t> b, Place place, InfoHeader& h)
{
    if (const HeaderFault fault = read_size(b, place.at, h); fault != HeaderFault::none)
        return fault;
    read_fields(b, place.at, h);
    if (const HeaderFault fault = check_fields(h); fault != HeaderFault::none)
        return fault;
    if (const HeaderFault fault = read_masks(b, place.at, h); fault != HeaderFault::none)
        return fault;
    read_palette_extent(b, place.palette_end, h);
    return HeaderFault::none;
}

} // namespace

HeaderFault read_info_header(std::span<const std::uint8_t> file, InfoHeader& header)
{
    header = InfoHeader{};
    if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
        return HeaderFault::not_a_bitmap;
    if (file.size() < file_header_size)
        return HeaderFault::short_headers;
    header.file_size = u32(file, bitmap_field::file_size);
    header.data_offset = u32(file, bitmap_field::data_offset);
    return read_from(file, {file_header_size, header.data_offset}, header);
}

HeaderFault read_dib_header(std::span<const std::uint8_t> dib, InfoHeader& header)
{
    header = InfoHeader{};
    return read_from(dib, {0, dib.size()}, header);
}

} // namespace bitmap

#include "decode/bmp.h"

#include <array>
#include <cstddef>

#include "decode/formats.h"
#include "prepare/prepare.h"

namespace prepare {

namespace {

using bitmap::Compression;
using bitmap::HeaderFault;
using bitmap::InfoHeader;

struct Rgba {
    std::uint8_t r, g, b, a;
};

// One colour of a value cut by a mask: its bits, scaled to 0..255.
struct Channel {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    std::uint64_t top = 0;

    explicit Channel(std::uint32_t m) : mask(m)
    {
        if (mask == 0)
            return;
        while ((mask >> shift & 1u) == 0)
            ++shift;
        top = mask >> shift;
    }
    // The colour in value; 0 when the mask is. Cannot fail.
    std::uint8_t of(std::uint32_t value) const
    {
        if (top == 0)
            return 0;
        const std::uint64_t bits = (value & mask) >> shift;
        return static_cast<std::uint8_t>(bits * 255 / top);
    }
};

// Pixel x of stored row r, counted from the first stored.
struct Spot {
    std::uint64_t x;
    std::uint64_t r;
};

// The picture as it is being read.
struct Reader {
    std::span<const std::uint8_t> file;
    const InfoHeader& h;
    Decoded& out;
    BmpReading& reading;
    // The colour table, entries past it black.
    std::array<Rgba, 256> palette{};
    // When the rows go to a sink: the row being read, out holding none.
    RowSink* sink = nullptr;
    std::uint8_t* line = nullptr;

    // The pixel at spot, nullptr past the picture; in line when streamed.
    // Cannot fail.
    std::uint8_t* pixel(Spot spot) const
    {
        if (spot.x >= out.width || spot.r >= out.height)
            return nullptr;
        if (line != nullptr)
            return line + spot.x * rgba_bytes;
        const std::uint64_t y = h.top_down() ? spot.r : out.height - 1 - spot.r;
        return out.rgba.data() + (y * out.width + spot.x) * rgba_bytes;
    }
    // Sets the pixel at spot to colour index i. Cannot fail.
    void put_index(Spot spot, unsigned i)
    {
        std::uint8_t* d = pixel(spot);
        if (d == nullptr)
            return;
        if (i >= h.palette_count)
            reading.past_colour_table = true;
        const Rgba c = palette[i];
        d[0] = c.r;
        d[1] = c.g;
        d[2] = c.b;
        d[3] = c.a;
    }
};

// The little-endian value of count bytes at p. Cannot fail.
std::uint32_t le(const std::uint8_t* p, unsigned count)
{
    std::uint32_t v = 0;
    for (unsigned i = count; i-- > 0;)
        v = v << 8 | p[i];
    return v;
}

// Reads the colour table of the header. Cannot fail.
void read_palette(Reader& rd, std::span<const std::uint8_t> table_from)
{
    for (Rgba& c : rd.palette)
        c = {0, 0, 0, 255};
    for (std::uint32_t i = 0; i < rd.h.palette_count; ++i) {
        const std::uint8_t* e = table_from.data() + rd.h.palette_at + i * rd.h.palette_entry;
        rd.palette[i] = {e[2], e[1], e[0], 255};
    }
}

// Reads uncompressed rows from at; fails with false when the file ends
// before they do.
bool read_rows(Reader& rd, std::uint64_t at)
{
    const InfoHeader& h = rd.h;
    const std::uint64_t row = h.row_bytes();
    const std::uint64_t used = (std::uint64_t{rd.out.width} * h.bit_count + 7) / 8;
    // The last row's padding may be left out.
    if (at > rd.file.size() || (rd.file.size() - at) < row * (rd.out.height - 1) + used)
        return false;
    const unsigned bits = h.bit_count;
    const Channel red(h.masks[0]);
    const Channel green(h.masks[1]);
    const Channel blue(h.masks[2]);
    const Channel alpha(h.masks[3]);
    for (std::uint64_t r = 0; r < rd.out.height; ++r) {
        const std::uint8_t* s = rd.file.data() + at + r * row;
        if (bits <= 8) {
            const unsigned per_byte = 8 / bits;
            const unsigned low = (1u << bits) - 1;
            for (std::uint64_t x = 0; x < rd.out.width; ++x) {
                const unsigned shift = 8 - bits * static_cast<unsigned>(x % per_byte + 1);
                rd.put_index({x, r}, s[x / per_byte] >> shift & low);
            }
        } else {
            const unsigned step = bits / 8;
            for (std::uint64_t x = 0; x < rd.out.width; ++x, s += step) {
                std::uint8_t* d = rd.pixel({x, r});
                if (bits == 24) {
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                    d[3] = 255;
                    continue;
                }
                const std::uint32_t v = le(s, step);
                d[0] = red.of(v);
                d[1] = green.of(v);
                d[2] = blue.of(v);
                d[3] = h.masks[3] != 0 ? alpha.of(v) : 255;
            }
        }
        if (rd.sink != nullptr)
            rd.sink->take_row(static_cast<std::uint32_t>(h.top_down() ? r : rd.out.height - 1 - r), rd.line);
    }
    return true;
}

// Run-length compressed pixels as they are being read: where the data is
// read and the pixel it sets next.
struct Runs {
    Reader& rd;
    bool four; // RLE4: two indexes a byte, the high nibble first
    std::uint64_t at;
    Spot spot;
};

// The colour index i of a run, from its byte. Cannot fail.
unsigned index_in(const Runs& runs, unsigned i, unsigned byte)
{
    if (!runs.four)
        return byte;
    return i % 2 == 0 ? byte >> 4 : byte & 15u;
}

// A record of the data: a run's count and its pair of indexes, or a count
// of 0 and an escape code.
struct Record {
    unsigned count;
    unsigned code;
};

// Sets the run's count pixels from its pair of indexes, up to the row's
// end. Cannot fail.
void put_encoded(Runs& runs, Record run)
{
    for (unsigned i = 0; i < run.count && runs.spot.x < runs.rd.out.width; ++i, ++runs.spot.x)
        runs.rd.put_index(runs.spot, index_in(runs, i, run.code));
}

// Moves right and down by the two bytes after a delta escape; fails with
// false when the data ends before them.
bool move_by_delta(Runs& runs)
{
    const std::span<const std::uint8_t> f = runs.rd.file;
    if (runs.at + 2 > f.size())
        return false;
    runs.spot.x += f[runs.at];
    runs.spot.r += f[runs.at + 1];
    runs.at += 2;
    return true;
}

// Sets count pixels from the indexes that follow, padded to a whole word;
// fails with false when the data ends before them.
bool put_absolute(Runs& runs, unsigned count)
{
    const std::span<const std::uint8_t> f = runs.rd.file;
    const std::uint64_t bytes = runs.four ? (count + 1) / 2 : count;
    if (runs.at + bytes > f.size())
        return false;
    for (unsigned i = 0; i < count; ++i, ++runs.spot.x)
        runs.rd.put_index(runs.spot, index_in(runs, i, f[runs.at + (runs.four ? i / 2 : i)]));
    runs.at += (bytes + 1) / 2 * 2;
    return true;
}

// What an escape (a count of 0) did: go on reading, the bitmap's end, or
// the data's end inside it.
enum class Escape { go_on, bitmap_end, data_end };

// Follows the escape code: a row's end, the bitmap's end, a delta or an
// absolute run. Cannot fail.
Escape follow_escape(Runs& runs, unsigned code)
{
    switch (code) {
    case 0:
        runs.spot.x = 0;
        ++runs.spot.r;
        return Escape::go_on;
    case 1: return Escape::bitmap_end;
    case 2: return move_by_delta(runs) ? Escape::go_on : Escape::data_end;
    default: return put_absolute(runs, code) ? Escape::go_on : Escape::data_end;
    }
}

// Reads run-length compressed pixels from at; fails with false when the
// data ends before the bitmap's end and its last row.
bool read_runs(Reader& rd, std::uint64_t at)
{
    Runs runs{rd, rd.h.compression == Compression::rle4, at, {0, 0}};
    const std::span<const std::uint8_t> f = rd.file;
    while (runs.spot.r < rd.out.height) {
        if (runs.at + 2 > f.size())
            return false;
        const Record record{f[runs.at], f[runs.at + 1]};
        runs.at += 2;
        if (record.count > 0) {
            put_encoded(runs, record);
            continue;
        }
        const Escape escape = follow_escape(runs, record.code);
        if (escape != Escape::go_on)
            return escape == Escape::bitmap_end;
    }
    return true;
}

// "8 bits, RLE8, V5 header, top-down". Cannot fail.
std::string kind_of(const InfoHeader& h)
{
    std::string kind = std::to_string(h.bit_count) + (h.bit_count == 1 ? " bit" : " bits");
    switch (h.compression) {
    case Compression::rle8: kind += ", RLE8"; break;
    case Compression::rle4: kind += ", RLE4"; break;
    case Compression::bitfields: kind += ", bit fields"; break;
    case Compression::alpha_bitfields: kind += ", bit fields with alpha"; break;
    default: break;
    }
    switch (h.info_size) {
    case core_header_size: kind += ", OS/2 1.x header"; break;
    case info_header_size: break;
    case bitmap::v4_header_size: kind += ", V4 header"; break;
    case bitmap::v5_header_size: kind += ", V5 header"; break;
    default: kind += ", " + std::to_string(h.info_size) + "-byte " + (h.os2 ? "OS/2 2.x header" : "header"); break;
    }
    if (h.top_down())
        kind += ", top-down";
    return kind;
}

// Checks the header's size against the limits and gives out the pixels,
// transparent, or, when sink takes the rows, the room for one in line.
// Fails as read_bmp().
BmpOutcome start(const InfoHeader& h, std::uint64_t rows, const DecodeLimits& limits, RowSink* sink, Decoded& out,
                 std::vector<std::uint8_t>& line)
{
    const auto w = static_cast<std::uint64_t>(h.width);
    out.full_width = static_cast<std::uint32_t>(w);
    out.full_height = static_cast<std::uint32_t>(rows > 0xFFFFFFFFu ? 0xFFFFFFFFu : rows);
    if (!allowed(w, rows, limits))
        return BmpOutcome::too_large;
    if (sink != nullptr && sink->wants_rows(out.full_width, out.full_height, 1)) {
        out.width = out.full_width;
        out.height = out.full_height;
        line.resize(std::size_t{out.width} * rgba_bytes);
        return BmpOutcome::read;
    }
    return allocate(out, out.full_width, out.full_height) ? BmpOutcome::read : BmpOutcome::out_of_memory;
}

// Refuses the bitmap, saying why. Cannot fail.
BmpOutcome refuse(BmpReading& reading, std::string problem)
{
    reading.problem = std::move(problem);
    return BmpOutcome::refused;
}

} // namespace

std::string header_fault_text(HeaderFault fault, const InfoHeader& h)
{
    switch (fault) {
    case HeaderFault::none: return "";
    case HeaderFault::not_a_bitmap: return "that does not start with \"BM\"";
    case HeaderFault::short_headers: return "that ends inside its headers";
    case HeaderFault::unknown_size:
        return "with an information header of " + std::to_string(h.info_size) + " bytes, which no kind of bitmap has";
    case HeaderFault::bad_planes: return "of " + std::to_string(h.planes) + " planes (a bitmap has 1)";
    case HeaderFault::bad_bit_count:
        return "of " + std::to_string(h.bit_count) + " bits per pixel (this program reads 1, 2, 4, 8, 16, 24 and 32)";
    case HeaderFault::bad_compression:
        return "of " + std::to_string(h.bit_count) + " bits per pixel with compression " +
               std::to_string(h.compression_code) + ", which do not go together";
    case HeaderFault::embedded:
        return std::string("holding a ") + (h.compression == Compression::jpeg ? "JPEG" : "PNG") +
               " picture, which this program does not read from a BMP";
    case HeaderFault::not_read:
        return std::string("compressed with OS/2's ") + (h.compression == Compression::rle24 ? "RLE24" : "Huffman 1D") +
               ", which this program does not read";
    case HeaderFault::bad_size:
        return "with a width of " + std::to_string(h.width) + " and a height of " + std::to_string(h.height) +
               ", which hold no picture";
    }
    return "";
}

BmpOutcome read_bmp(std::span<const std::uint8_t> file, const DecodeLimits& limits, Decoded& out, BmpReading& reading,
                    RowSink* sink)
{
    const HeaderFault fault = bitmap::read_info_header(file, reading.header);
    const InfoHeader& h = reading.header;
    reading.kind = kind_of(h);
    if (fault != HeaderFault::none)
        return refuse(reading, header_fault_text(fault, h));
    // Runs may move anywhere in the picture: those bitmaps are read whole.
    const bool runs = h.compression == Compression::rle8 || h.compression == Compression::rle4;
    std::vector<std::uint8_t> line;
    const BmpOutcome started = start(h, h.rows(), limits, runs ? nullptr : sink, out, line);
    if (started != BmpOutcome::read)
        return started;
    Reader rd{file, h, out, reading};
    if (!line.empty()) {
        rd.sink = sink;
        rd.line = line.data();
    }
    read_palette(rd, file);
    if (runs ? !read_runs(rd, h.data_offset) : !read_rows(rd, h.data_offset))
        return refuse(reading, runs ? "whose run-length data ends before its pixels do; the file is likely truncated"
                                    : "whose file ends before its pixel rows do; the file is likely truncated");
    return BmpOutcome::read;
}

BmpOutcome read_icon_bitmap(std::span<const std::uint8_t> entry, const DecodeLimits& limits, Decoded& out,
                            BmpReading& reading)
{
    const HeaderFault fault = bitmap::read_dib_header(entry, reading.header);
    InfoHeader& h = reading.header;
    reading.kind = kind_of(h);
    if (fault != HeaderFault::none)
        return refuse(reading, header_fault_text(fault, h));
    if (h.compression != Compression::rgb && h.compression != Compression::bitfields)
        return refuse(reading, "compressed inside an icon, which icons never are");
    // The height counts the pixels and the mask; icons are stored bottom-up.
    const std::uint64_t rows = h.rows() / 2;
    h.height = static_cast<std::int64_t>(rows);
    if (rows == 0)
        return refuse(reading, header_fault_text(HeaderFault::bad_size, h));
    // A 32-bit icon's fourth byte is its alpha.
    if (h.bit_count == 32 && h.compression == Compression::rgb)
        h.masks[3] = 0xFF000000u;
    std::vector<std::uint8_t> line;
    const BmpOutcome started = start(h, rows, limits, nullptr, out, line);
    if (started != BmpOutcome::read)
        return started;
    Reader rd{entry, h, out, reading};
    read_palette(rd, entry);
    const std::uint64_t pixels_start = h.palette_at + std::uint64_t{h.palette_count} * h.palette_entry;
    const std::uint64_t mask_at = pixels_start + h.row_bytes() * rows;
    // Rows of the mask are padded to 4 bytes; Pillow writes them unpadded.
    std::uint64_t mask_row = (std::uint64_t{out.width} + 31) / 32 * 4;
    const std::uint64_t tight_row = (std::uint64_t{out.width} + 7) / 8;
    if (mask_at + mask_row * rows > entry.size() && mask_at + tight_row * rows <= entry.size())
        mask_row = tight_row;
    if (!read_rows(rd, pixels_start) || (h.masks[3] == 0 && mask_at + mask_row * rows > entry.size()))
        return refuse(reading, "whose picture ends before its pixels and mask do; the file is likely truncated");
    if (h.masks[3] != 0)
        return BmpOutcome::read;
    for (std::uint64_t r = 0; r < rows; ++r)
        for (std::uint64_t x = 0; x < out.width; ++x)
            if ((entry[mask_at + r * mask_row + x / 8] >> (7 - x % 8) & 1u) != 0)
                rd.pixel({x, r})[3] = 0;
    return BmpOutcome::read;
}

bool finish_bitmap(BmpOutcome outcome, const BmpReading& reading, std::string_view format, Decoded& out,
                   DecodeFailure& failure)
{
    out.kind = reading.kind;
    if (reading.past_colour_table)
        out.warning = "some pixels index past the colour table of " + std::to_string(reading.header.palette_count) +
                      (reading.header.palette_count == 1 ? " colour" : " colours") + "; they were read as black";
    const Extent size{out.full_width, out.full_height};
    switch (outcome) {
    case BmpOutcome::read: return true;
    case BmpOutcome::too_large: return refuse_size(failure, format, size);
    case BmpOutcome::out_of_memory: return fail(failure, DecodeError::out_of_memory, format, size);
    case BmpOutcome::refused: break;
    }
    failure.detail = reading.problem;
    return fail(failure, DecodeError::bitmap_refused, format);
}

bool decode_bmp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure,
                RowSink* sink)
{
    out.format = "BMP";
    BmpReading reading;
    const BmpOutcome outcome = read_bmp(bytes, limits, out, reading, sink);
    return finish_bitmap(outcome, reading, "BMP", out, failure);
}

} // namespace prepare

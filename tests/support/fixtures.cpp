/*
 * Builds the bytes that tests feed to the program and the texts they expect back, and holds both
 * in temporary files. Readable UTF-8 passes through to_shift_jis and dos_text to become heads,
 * reports and whole tables, while entry_line formats the single entries that expected_entries
 * joins. The pixel helpers share one layout: 32 bytes a row, the first stored row labelled 255,
 * the high bit leftmost, and a clear bit for index 0. Captured output has to be closed before its
 * file is read back, since the last bytes may still be in the buffer.
 */
#include "support/fixtures.h"

#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define dup _dup
#define fileno _fileno
#define lseek _lseek
#else
#include <iconv.h>
#include <unistd.h>
#endif

namespace {

std::string to_shift_jis(std::string_view utf8)
{
#ifdef _WIN32
    // MultiByteToWideChar returns 0 for a length of 0, which the check below would take for
    // invalid UTF-8.
    if (utf8.empty())
        return {};
    const int utf8_size = static_cast<int>(utf8.size());
    // With no output buffer the call only measures; the second call fills a string of that size.
    const int wide_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), utf8_size, nullptr, 0);
    if (wide_size == 0)
        throw std::runtime_error("text is not UTF-8");
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), utf8_size, wide.data(), wide_size);
    // No best fit: a character without a code of its own is an error, as
    // with iconv, not a look-alike.
    constexpr UINT shift_jis = 932;
    BOOL lossy = FALSE;
    // This measuring call also sets lossy when a character would need the default character, so
    // the text is refused before anything is converted.
    const int size =
        WideCharToMultiByte(shift_jis, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, nullptr, 0, nullptr, &lossy);
    if (size == 0 || lossy)
        throw std::runtime_error("text has no Shift-JIS form");
    std::string converted(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(shift_jis, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, converted.data(), size, nullptr,
                        nullptr);
    return converted;
#else
    iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no UTF-8 to CP932 converter");
    std::string source(utf8);
    // Two bytes for each source byte are enough: a UTF-8 character takes at least one byte and a
    // CP932 character at most two.
    std::string converted(source.size() * 2, '\0');
    char* in = source.data();
    char* out = converted.data();
    std::size_t in_left = source.size();
    std::size_t out_left = converted.size();
    // iconv moves both pointers and lowers both counts. For "です", 6 bytes get 12 bytes of room, 8
    // stay unused, and the resize below keeps 4.
    const std::size_t result = iconv(converter, &in, &in_left, &out, &out_left);
    iconv_close(converter);
    if (result == static_cast<std::size_t>(-1))
        throw std::runtime_error("text has no Shift-JIS form");
    converted.resize(converted.size() - out_left);
    return converted;
#endif
}

// Low byte first, whatever the host's byte order. The string must already reach past at + 1, as
// nothing here makes it grow.
void put_u16(std::string& file, std::size_t at, std::uint32_t value)
{
    file[at] = static_cast<char>(value & 0xFF);
    file[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

void put_u32(std::string& file, std::size_t at, std::uint32_t value)
{
    put_u16(file, at, value & 0xFFFF);
    put_u16(file, at + 2, value >> 16);
}

} // namespace

std::string dos_text(std::string_view utf8)
{
    std::string text;
    // Looking for line feeds after the conversion is sound because the second byte of a Shift-JIS
    // character is never below 0x40, so 0x0A is always a real line feed.
    for (char c : to_shift_jis(utf8)) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

std::uint32_t file_field(std::string_view file, std::size_t offset, std::size_t width)
{
    std::uint32_t value = 0;
    // Runs from the highest byte down to the lowest, so the bytes 00 01 00 00 give 256. The result
    // holds 32 bits, so width is at most 4.
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | (offset + i < file.size() ? static_cast<unsigned char>(file[offset + i]) : 0u);
    return value;
}

HeaderValues header_values_of(std::string_view file)
{
    return {.width = file_field(file, 18, 4),
            .height = file_field(file, 22, 4),
            .bit_count = file_field(file, 28, 2),
            .compression = file_field(file, 30, 4)};
}

std::string header_report(std::string_view input_name, const HeaderValues& values)
{
    return dos_text("FILE NAME ") + std::string(input_name) +
           dos_text("\nbcWidth : " + std::to_string(values.width) + "\nbcHeight : " + std::to_string(values.height) +
                    "\nbcBitCount : " + std::to_string(values.bit_count) +
                    "\nbiCompression : " + std::to_string(values.compression) + "\n");
}

std::string entry_line(int x, int y)
{
    // The longest line for coordinates up to 255, "{255,255},\n", takes 11 characters and the
    // closing zero.
    char line[16];
    std::snprintf(line, sizeof line, x % 8 == 7 ? "{%3d,%d},\n" : "{%3d,%3d},\n", x, y);
    return line;
}

std::string table_head(std::string_view base_name)
{
    return dos_text(table_note) + std::string(base_name) + dos_text("_table [][2]= {\n");
}

std::string table_file(std::string_view base_name, const std::string& entries)
{
    return table_head(base_name) + dos_text(entries + "};\n");
}

std::vector<std::pair<int, int>> table_entries(std::string_view table)
{
    std::vector<std::pair<int, int>> entries;
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        const std::string line(table.substr(0, end));
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);
        int x = 0;
        int y = 0;
        // %d skips leading blanks, so padded and unpadded numbers both match. A head or closing
        // line yields fewer than two numbers and is passed over.
        if (std::sscanf(line.c_str(), "{%d,%d}", &x, &y) == 2)
            entries.emplace_back(x, y);
    }
    return entries;
}

TestBitmap& TestBitmap::select(int x, int y)
{
    // For (14, 9) the byte is 246 * 32 + 1 = 7873 and the mask 0x80 >> 6 = 0x02, so 0xFF becomes
    // 0xFD. Both coordinates must lie in 0 to 255.
    const std::size_t at = static_cast<std::size_t>((255 - y) * 32 + x / 8);
    pixels[at] = static_cast<char>(pixels[at] & ~(0x80 >> (x % 8)));
    return *this;
}

std::string TestBitmap::bytes() const
{
    // 14 bytes of file header, 40 of info header and two colours of 4 bytes each. Fields not set
    // below stay zero.
    std::string file(62, '\0');
    file[0] = 'B';
    file[1] = 'M';
    // The sizes follow the pixel bytes really held, not width and height, so a test can change
    // either without the other.
    put_u32(file, 2, static_cast<std::uint32_t>(62 + pixels.size()));
    put_u32(file, 10, data_offset);
    put_u32(file, 14, 40);
    put_u32(file, 18, width);
    put_u32(file, 22, height);
    put_u16(file, 26, 1);
    put_u16(file, 28, bit_count);
    put_u32(file, 30, compression);
    put_u32(file, 34, static_cast<std::uint32_t>(pixels.size()));
    put_u32(file, 46, 2);
    // Index 0 black, index 1 white.
    put_u32(file, 58, 0xFFFFFF);
    return file + pixels;
}

std::string expected_entries(std::string_view pixel_bytes)
{
    constexpr std::size_t row_bytes = 32;
    constexpr std::size_t rows = 256;
    std::string entries;
    for (std::size_t at = 0; at < pixel_bytes.size() && at < rows * row_bytes; ++at) {
        const int y = 255 - static_cast<int>(at / row_bytes);
        const auto stored = static_cast<unsigned char>(pixel_bytes[at]);
        for (int bit = 0; bit < 8; ++bit)
            if (!(stored & (0x80 >> bit)))
                entries += entry_line(static_cast<int>(at % row_bytes) * 8 + bit, y);
    }
    return entries;
}

std::string preview_model(std::string_view pixel_bytes)
{
    // The index is a set of quarters: 1 upper left, 2 upper right, 4 lower left, 8 lower right.
    // Index 6 is therefore upper right with lower left.
    constexpr const char* blocks[16] = {" ", "▘", "▝", "▀", "▖", "▌", "▞", "▛",
                                        "▗", "▚", "▐", "▜", "▄", "▙", "▟", "█"};
    unsigned cells[32][64] = {};
    for (std::size_t at = 0; at < pixel_bytes.size() && at < 256 * 32; ++at)
        for (int bit = 0; bit < 8; ++bit)
            if ((static_cast<unsigned char>(pixel_bytes[at]) & (0x80 >> bit)) == 0) {
                const int x = static_cast<int>(at % 32) * 8 + bit;
                const int y = 255 - static_cast<int>(at / 32);
                // A quarter covers 2 x 4 pixels, and one pixel of index 0 is enough to fill it.
                // Pixel (14, 9) falls in cell row 1, column 3, and sets bit 1, the upper right
                // quarter.
                cells[y / 8][x / 4] |= 1u << ((y % 8 / 4) * 2 + x % 4 / 2);
            }
    std::string drawing;
    for (const auto& line : cells) {
        for (const unsigned quarters : line)
            drawing += blocks[quarters];
        drawing += "\n";
    }
    return drawing;
}

FramedPreview framed_preview(std::string_view console)
{
    const std::string_view edge = "│";
    FramedPreview preview;
    while (!console.empty()) {
        const std::size_t end = console.find('\n');
        const std::string_view line = console.substr(0, end);
        console.remove_prefix(end == std::string_view::npos ? console.size() : end + 1);
        const bool frame_line =
            line.find("┌────") != std::string_view::npos || line.find("└────") != std::string_view::npos;
        preview.frame_lines += frame_line ? 1 : 0;
        const std::size_t left = line.find(edge);
        const std::size_t right = line.rfind(edge);
        // A line with a single edge gives left == right and is skipped. The edge is several bytes
        // long in UTF-8, hence edge.size() rather than 1.
        if (left != std::string_view::npos && right > left)
            preview.drawn += std::string(line.substr(left + edge.size(), right - left - edge.size())) + "\n";
    }
    return preview;
}

std::string first_difference(std::string_view actual, std::string_view expected)
{
    // A missing line reads as "(none)", a last line without its line feed as
    // itself, so that a prefix differs where it ends.
    const auto next_line = [](std::string_view& text) {
        if (text.empty())
            return std::string("(none)");
        const std::size_t end = text.find('\n');
        const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
        std::string line(text.substr(0, size));
        text.remove_prefix(size);
        return line;
    };
    // Goes on until both texts are used up, so surplus lines on either side count as a difference.
    for (int number = 1; !actual.empty() || !expected.empty(); ++number) {
        const std::string got = next_line(actual);
        const std::string wanted = next_line(expected);
        if (got != wanted)
            return "line " + std::to_string(number) + ": \"" + got + "\", expected \"" + wanted + "\"";
    }
    return {};
}

platform::Handle file_holding(std::string_view bytes)
{
    std::FILE* file = std::tmpfile();
    if (!file)
        throw std::runtime_error("no temporary file");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // The bytes must leave the stream's buffer before the file is read through another handle.
    std::fflush(file);
    // A handle of its own, at the start, outliving the stream.
    const platform::Handle handle = dup(fileno(file));
    std::fclose(file);
    // A duplicated handle shares its file position with the original, which stands after the bytes
    // just written, so it has to go back to the start.
    if (handle < 0 || lseek(handle, 0, SEEK_SET) != 0)
        throw std::runtime_error("no handle on the temporary file");
    return handle;
}

// file_ is declared before output_ and so is set first. When tmpfile fails, fileno is not called
// on null, and the body then throws; the destructor does not run for an object whose constructor
// threw.
CapturedOutput::CapturedOutput() : file_(std::tmpfile()), output_(file_ ? fileno(file_) : platform::no_file, buffer_, false)
{
    if (!file_)
        throw std::runtime_error("no temporary file");
}

CapturedOutput::~CapturedOutput()
{
    // Closed before file_, because the output writes to that stream's descriptor. After bytes()
    // this is a second close, whose result is ignored.
    output_.close();
    std::fclose(file_);
}

std::string CapturedOutput::bytes()
{
    output_.close();
    // The output's writes moved the position they share with the stream, so reading starts again
    // from the beginning.
    std::rewind(file_);
    std::string all;
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file_)) > 0)
        all.append(block, got);
    return all;
}

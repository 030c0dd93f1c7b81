// libFuzzer target: runs the program's own run sequence after the files are
// open, convert(), on any bytes, and checks the console, the table and the
// status that must come of them whatever the bytes are. The expected texts are made here from readable UTF-8 and the
// printf formats of the original program, not taken from the stages.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "app/run.h"
#include "bitmap/header.h"
#include "support/fixtures.h"

namespace {

constexpr std::string_view base_name = "FUZZ";
constexpr std::string_view input_name = "FUZZ.BMP";
constexpr std::size_t pixels_start = 62;
constexpr std::size_t pixel_bytes = 8192;

// A failed property stops the run like a crash, so libFuzzer keeps the input.
void require(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "property failed: %s\n", property);
        std::abort();
    }
}

struct Texts {
    std::string size_warning = dos_text("画像サイズが２５６×２５６じゃありません！\n");
    std::string monochrome_warning = dos_text("モノクロじゃありません！\n");
    std::string compression_warning = dos_text("無圧縮じゃありません！\n");
    std::string offset_warning = dos_text("画像データのオフセットが６２じゃありません！\n");
    std::string end_of_input = dos_text("EOFです！\n");
    std::string table_head =
        dos_text("配列サイズと末尾のカンマは手動で修正してください。\n\n" + std::string(base_name) + "_table [][2]= {\n");
    std::string closing_line = dos_text("};\n");
    // The entry line of every pixel, in scan order: (0, 255) first.
    std::vector<std::string> entries;

    Texts()
    {
        char line[32];
        for (int y = 255; y >= 0; --y)
            for (int x = 0; x < 256; ++x) {
                std::snprintf(line, sizeof line, x % 8 == 7 ? "{%3d,%d},\n" : "{%3d,%3d},\n", x, y);
                entries.push_back(dos_text(line));
            }
    }
};

const Texts& texts()
{
    static const Texts made;
    return made;
}

// The little-endian field of width bytes at offset; bytes past the end of the
// input read as zero.
unsigned long field(const std::uint8_t* data, std::size_t size, std::size_t offset, std::size_t width)
{
    unsigned long value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | (offset + i < size ? data[offset + i] : 0u);
    return value;
}

// A file in memory, holding bytes.
int memory_file(const std::uint8_t* data, std::size_t size)
{
    const int file = memfd_create("bmptable-fuzz", MFD_CLOEXEC);
    require(file >= 0, "a memory file opens");
    require(size == 0 || write(file, data, size) == static_cast<ssize_t>(size), "the input is written");
    require(lseek(file, 0, SEEK_SET) == 0, "the input is read from its start");
    return file;
}

// Everything written to a TextOutput, in a file in memory.
class MemoryOutput {
public:
    MemoryOutput() : file_(memory_file(nullptr, 0)), output_(file_, buffer_, false) {}
    ~MemoryOutput()
    {
        output_.close();
        close(file_);
    }
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;

    TextOutput& output() { return output_; }
    // What was written, once the output is closed.
    std::string bytes() const
    {
        std::string all(static_cast<std::size_t>(lseek(file_, 0, SEEK_END)), '\0');
        require(pread(file_, all.data(), all.size(), 0) == static_cast<ssize_t>(all.size()), "the output reads back");
        return all;
    }

private:
    int file_;
    char buffer_[TextOutput::room_limit];
    TextOutput output_;
};

void require_crlf_lines(std::string_view text, const char* property)
{
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        require(at > 0 && text[at - 1] == '\r', property);
    require(text.empty() || text.ends_with("\r\n"), property);
}

std::string expected_console(const std::uint8_t* data, std::size_t size, bool table_whole)
{
    const unsigned long width = field(data, size, 18, 4);
    const unsigned long height = field(data, size, 22, 4);
    const unsigned long bit_count = field(data, size, 28, 2);
    const unsigned long compression = field(data, size, 30, 4);
    const unsigned long pixels_offset = field(data, size, 10, 4);

    char report[256];
    std::snprintf(report, sizeof report,
                  "FILE NAME %s\r\nbcWidth : %lu\r\nbcHeight : %lu\r\nbcBitCount : %u\r\nbiCompression : %lu\r\n",
                  std::string(input_name).c_str(), width, height, static_cast<unsigned>(bit_count), compression);
    std::string console = report;
    if (width != 256 || height != 256)
        console += texts().size_warning;
    if (bit_count != 1)
        console += texts().monochrome_warning;
    if (compression != 0)
        return console + texts().compression_warning;
    if (pixels_offset != pixels_start)
        console += texts().offset_warning;
    if (!table_whole)
        console += texts().end_of_input;
    return console;
}

// The table file: the head, one entry per 0 bit of the pixel bytes there
// are, and the closing line only after all 8,192 of them.
void check_table(std::string_view table, const std::uint8_t* data, std::size_t size)
{
    const Texts& expected = texts();
    const std::size_t available = size > pixels_start ? size - pixels_start : 0;
    const std::size_t scanned = available < pixel_bytes ? available : pixel_bytes;

    require(table.starts_with(expected.table_head), "the table starts with the note and the head");
    std::size_t at = expected.table_head.size();
    for (std::size_t i = 0; i < scanned; ++i) {
        const std::uint8_t stored = data[pixels_start + i];
        for (std::size_t bit = 0; bit < 8; ++bit) {
            if ((stored & (0x80u >> bit)) != 0)
                continue;
            const std::string& entry = expected.entries[i * 8 + bit];
            require(table.substr(at, entry.size()) == entry, "one entry per 0 bit, naming its pixel");
            at += entry.size();
        }
    }
    const std::string_view rest = table.substr(at);
    if (scanned == pixel_bytes)
        require(rest == expected.closing_line, "a whole table ends with the closing line");
    else
        require(rest.empty(), "a partial table has nothing after its entries");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static unsigned char input_buffer[platform::input_buffer_size];
    BitmapInput input(memory_file(data, size), input_buffer, bitmap_bytes_used);
    MemoryOutput table;
    MemoryOutput console;
    const int status = convert(input, table.output(), console.output(), {.base_name = base_name, .input_name = input_name});
    console.output().close();
    const std::string console_bytes = console.bytes();
    const std::string table_bytes = table.bytes();

    const bool compressed = field(data, size, 30, 4) != 0;
    const bool table_whole = !compressed && size >= pixels_start + pixel_bytes;
    require(status == (table_whole ? 0 : failure_status), "status 0 only for a whole table");

    require(console_bytes == expected_console(data, size, table_whole),
            "the console holds the report, the warnings in order and the end-of-input message");
    if (compressed)
        require(table_bytes.empty(), "nothing is written to the table of a compressed bitmap");
    else
        check_table(table_bytes, data, size);

    require_crlf_lines(console_bytes, "every console line ends in CR LF");
    require_crlf_lines(table_bytes, "every table line ends in CR LF");
    return 0;
}

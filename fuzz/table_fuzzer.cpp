// libFuzzer target: runs the header stage and the table stage on any bytes,
// in the order the program runs them, and checks what must hold whatever the
// bytes are. The expected texts are made here from readable UTF-8 and the
// printf formats of the original program, not taken from the stages.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap/header.h"
#include "support/fixtures.h"
#include "table/table.h"

namespace {

constexpr std::string_view base_name = "FUZZ";
constexpr std::string_view input_name = "FUZZ.BMP";
constexpr std::size_t pixels_start = 62;
constexpr std::size_t pixel_bytes = 8192;
constexpr int failure_status = 255;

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

// Everything written to a TextOutput, gathered in memory. A cookie stream,
// because the outputs make their streams unbuffered, which glibc's
// open_memstream does not survive.
class MemoryOutput {
public:
    MemoryOutput() : file_(fopencookie(&bytes_, "w", {nullptr, append, nullptr, nullptr})), output_(file_, false)
    {
        require(file_ != nullptr, "a memory stream opens");
    }
    ~MemoryOutput()
    {
        output_.close();
        std::fclose(file_);
    }
    MemoryOutput(const MemoryOutput&) = delete;
    MemoryOutput& operator=(const MemoryOutput&) = delete;

    TextOutput& output() { return output_; }
    // What was written, once the output is closed.
    std::string_view bytes() const { return bytes_; }

private:
    static ssize_t append(void* cookie, const char* data, std::size_t size)
    {
        static_cast<std::string*>(cookie)->append(data, size);
        return static_cast<ssize_t>(size);
    }

    std::string bytes_;
    std::FILE* file_;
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
        console += texts().compression_warning;
    else if (!table_whole)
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
    static char no_bytes;
    void* bytes = size > 0 ? const_cast<std::uint8_t*>(data) : static_cast<void*>(&no_bytes);
    std::FILE* file = fmemopen(bytes, size, "rb");
    require(file != nullptr, "a memory stream opens");

    // The run sequence of the program, on memory instead of files.
    BitmapInput input(file);
    MemoryOutput table;
    MemoryOutput console;
    const RunOutcome outcome = write_header_report(input, console.output(), input_name);
    const bool complete = outcome == RunOutcome::go_on && write_table(input, table.output(), console.output(), base_name);
    input.close();
    const int closed = table.output().close();
    console.output().close();
    const int status = complete && closed == 0 ? 0 : failure_status;

    const bool compressed = field(data, size, 30, 4) != 0;
    const bool table_whole = !compressed && size >= pixels_start + pixel_bytes;
    require(outcome == (compressed ? RunOutcome::stop : RunOutcome::go_on), "only compression stops the run");
    require(complete == table_whole, "the table is complete exactly when all pixel bytes are there");
    require(status == (table_whole ? 0 : failure_status), "status 0 only for a whole table");

    require(console.bytes() == expected_console(data, size, table_whole),
            "the console holds the report, the warnings in order and the end-of-input message");
    if (compressed)
        require(table.bytes().empty(), "nothing is written to the table of a compressed bitmap");
    else
        check_table(table.bytes(), data, size);

    require_crlf_lines(console.bytes(), "every console line ends in CR LF");
    require_crlf_lines(table.bytes(), "every table line ends in CR LF");
    return 0;
}

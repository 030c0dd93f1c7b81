// libFuzzer target: runs the program's own run sequence after the files are
// open, convert(), on any bytes, and checks the console, the table and the
// status that must come of them whatever the bytes are. The expected texts
// are the tests' own (tests/support), made from readable Japanese and printf
// formats, not taken from the stages.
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
    std::string size_warning = dos_text(message::size_warning);
    std::string monochrome_warning = dos_text(message::monochrome_warning);
    std::string compression_warning = dos_text(message::compression_warning);
    std::string offset_warning = dos_text(message::offset_warning);
    std::string end_of_input = dos_text(message::end_of_file);
    std::string table_head = ::table_head(base_name);
    std::string closing_line = dos_text("};\n");
    // The entry line of every pixel, in scan order: (0, 255) first.
    std::vector<std::string> entries;

    Texts()
    {
        for (int y = 255; y >= 0; --y)
            for (int x = 0; x < 256; ++x)
                entries.push_back(dos_text(entry_line(x, y)));
    }
};

const Texts& texts()
{
    static const Texts made;
    return made;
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

std::string expected_console(std::string_view file, bool table_whole)
{
    const HeaderValues values = header_values_of(file);
    std::string console = header_report(input_name, values);
    if (values.width != 256 || values.height != 256)
        console += texts().size_warning;
    if (values.bit_count != 1)
        console += texts().monochrome_warning;
    if (values.compression != 0)
        return console + texts().compression_warning;
    if (file_field(file, 10, 4) != pixels_start)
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

    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const bool compressed = header_values_of(file).compression != 0;
    const bool table_whole = !compressed && size >= pixels_start + pixel_bytes;
    require(status == (table_whole ? 0 : failure_status), "status 0 only for a whole table");

    require(console_bytes == expected_console(file, table_whole),
            "the console holds the report, the warnings in order and the end-of-input message");
    if (compressed)
        require(table_bytes.empty(), "nothing is written to the table of a compressed bitmap");
    else
        check_table(table_bytes, data, size);

    require_crlf_lines(console_bytes, "every console line ends in CR LF");
    require_crlf_lines(table_bytes, "every table line ends in CR LF");
    return 0;
}

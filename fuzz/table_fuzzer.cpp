// libFuzzer target: runs the program's own run sequence after the files are
// open, convert(), on any bytes, over a platform in memory whose table and
// bitmap fail where the first bytes say, and checks the console, the table,
// the fate of the replacement and the status that must come of them. The
// expected texts are the tests' own (tests/support), made from readable
// Japanese and printf formats, not taken from the stages.
//
// The input: one byte of faults, a 24-bit little-endian count N, then the
// bitmap. Fault bit 0: writes to the table fail past N bytes; bit 1: the
// table's close fails; bit 2: the read at bitmap offset N fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/run.h"
#include "bitmap/header.h"
#include "memory_platform.h"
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
    std::string cannot_read = dos_text(message::cannot_read);
    std::string cannot_write = dos_text(message::cannot_write);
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

void require_crlf_lines(std::string_view text, const char* property)
{
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        require(at > 0 && text[at - 1] == '\r', property);
    require(text.empty() || text.ends_with("\r\n"), property);
}

// What the program makes of the bitmap bytes it reads, data[0, size), and of
// the faults met.
struct Expected {
    std::string console;
    std::string table; // as the model writes it, before any failed write
    bool whole;
};

Expected expect(const std::uint8_t* data, std::size_t size, bool read_fails)
{
    const Texts& texts_made = texts();
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const HeaderValues values = header_values_of(file);
    Expected expected{header_report(input_name, values), "", false};
    if (values.width != 256 || values.height != 256)
        expected.console += texts_made.size_warning;
    if (values.bit_count != 1)
        expected.console += texts_made.monochrome_warning;
    if (values.compression != 0) {
        expected.console += texts_made.compression_warning;
        return expected;
    }
    if (file_field(file, 10, 4) != pixels_start)
        expected.console += texts_made.offset_warning;

    // The head, one entry per 0 bit of the pixel bytes there are, and the
    // closing line only after all 8,192 of them.
    const std::size_t available = size > pixels_start ? size - pixels_start : 0;
    const std::size_t scanned = available < pixel_bytes ? available : pixel_bytes;
    expected.table = texts_made.table_head;
    for (std::size_t i = 0; i < scanned; ++i)
        for (std::size_t bit = 0; bit < 8; ++bit)
            if ((data[pixels_start + i] & (0x80u >> bit)) == 0)
                expected.table += texts_made.entries[i * 8 + bit];
    expected.whole = scanned == pixel_bytes;
    if (expected.whole)
        expected.table += texts_made.closing_line;
    else
        expected.console += read_fails ? texts_made.cannot_read : texts_made.end_of_input;
    return expected;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t faults_size = 4;
    const std::uint8_t fault_bits = size >= faults_size ? data[0] : 0;
    const std::size_t count =
        size >= faults_size ? file_field(std::string_view(reinterpret_cast<const char*>(data), size), 1, 3) : 0;
    const std::uint8_t* const bitmap = size >= faults_size ? data + faults_size : data;
    const std::size_t bitmap_size = size >= faults_size ? size - faults_size : 0;
    memory_platform::Faults faults;
    if ((fault_bits & 1u) != 0)
        faults.table_room = count;
    faults.table_close_fails = (fault_bits & 2u) != 0;
    if ((fault_bits & 4u) != 0)
        faults.bitmap_readable = count;
    memory_platform::start(bitmap, bitmap_size, faults);

    // The bytes the program gets before a failing read, which it meets
    // only where it reads on: before the bytes it uses end.
    const bool read_fails = faults.bitmap_readable < bitmap_size && faults.bitmap_readable < bitmap_bytes_used;
    const std::size_t readable = read_fails ? faults.bitmap_readable : bitmap_size;
    Expected expected = expect(bitmap, readable, read_fails);
    const bool written = expected.table.size() <= faults.table_room && !faults.table_close_fails;
    if (expected.whole && !written)
        expected.console += texts().cannot_write;

    {
        static unsigned char input_buffer[platform::input_buffer_size];
        static char table_buffer[platform::table_buffer_size];
        static char console_buffer[TextOutput::room_limit];
        BitmapInput input = open_bitmap("FUZZ.BMP", input_buffer, bitmap_bytes_used);
        TextOutput table = create_replacement_text("FUZZ.C", input.identity(), table_buffer);
        TextOutput console(platform::console(), console_buffer, false);
        const int status =
            convert(input, table, console, {.base_name = base_name, .input_name = input_name, .output_name = "FUZZ.C"});
        console.close();
        require(status == (expected.whole && written ? 0 : failure_status), "status 0 only for a whole table written");
    }
    const std::string& console_bytes = memory_platform::console_bytes();
    const std::string& table_bytes = memory_platform::table_bytes();
    require(console_bytes == expected.console,
            "the console holds the report, the warnings in order, and the end-of-input, failed-read or "
            "failed-write message");
    require(table_bytes == expected.table.substr(0, faults.table_room),
            "the table holds the model's bytes up to the first failed write");
    require(memory_platform::table_ending() ==
                (expected.whole && written ? memory_platform::Ending::committed : memory_platform::Ending::discarded),
            "the table replaces the output only when whole and written, and is discarded otherwise");
    require_crlf_lines(console_bytes, "every console line ends in CR LF");
    if (expected.whole && written)
        require_crlf_lines(table_bytes, "every table line ends in CR LF");
    return 0;
}

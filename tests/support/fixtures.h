// Helpers shared by the tests: bitmaps built in code, expected texts written
// in readable Japanese, and stage inputs and outputs held in temporary files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "io/bitmap_input.h"
#include "io/text_output.h"

// The UTF-8 text as the program writes it: Shift-JIS, each '\n' as CR LF.
std::string dos_text(std::string_view utf8);

// The note that opens every table file, readable; dos_text() gives its bytes.
inline const std::string table_note = "配列サイズと末尾のカンマは手動で修正してください。\n\n";
// The last four report lines for a correct 256 x 256 1-bit bitmap.
inline const std::string correct_header_values =
    "bcWidth : 256\nbcHeight : 256\nbcBitCount : 1\nbiCompression : 0\n";

// The console of a run on a correct bitmap, and the table file for base_name
// with the given entry lines (readable); the names are bytes, not converted.
std::string correct_report(const std::string& input_name);
std::string table_file(const std::string& base_name, const std::string& entries);

// A bitmap file with the 62-byte layout the program reads. By default a
// 256 x 256 1-bit picture with no pixel of index 0.
struct TestBitmap {
    std::uint32_t width = 256;
    std::uint32_t height = 256;
    std::uint16_t bit_count = 1;
    std::uint32_t compression = 0;
    // Where the header says the pixel rows start; they follow the colour
    // table at byte 62 whatever it says.
    std::uint32_t data_offset = 62;
    std::string pixels = std::string(8192, '\xff');

    // Makes (x, y) a pixel of index 0; y is the label of the row, 255 for the
    // first row stored.
    TestBitmap& select(int x, int y);
    std::string bytes() const;
};

// The example bitmap whose only index-0 pixels are (0, 255), (14, 9) and
// (15, 9), and the three entry lines of its table.
inline TestBitmap example_bitmap()
{
    return TestBitmap{}.select(0, 255).select(14, 9).select(15, 9);
}
inline const std::string example_entries = "{  0,255},\n{ 14,  9},\n{ 15,9},\n";

// The entry lines, readable, for pixel rows as they are stored: a model of
// the table built with the C library's printf formatting, apart from the
// program's own. Rows past the 256th are ignored.
std::string expected_entries(std::string_view pixel_bytes);

// Empty when actual and expected hold the same lines; otherwise the first
// line where they differ, numbered from 1, so that a table of thousands of
// lines fails on the entry at fault.
std::string first_difference(std::string_view actual, std::string_view expected);

// A file holding bytes, and nothing else, open at its start. The handle goes
// to whoever takes it; the file is removed when the process ends.
platform::Handle file_holding(std::string_view bytes);

// An input whose file holds exactly the given bytes, with a buffer of its own.
class HeldInput {
public:
    explicit HeldInput(std::string_view bytes, std::size_t limit = 62 + 8192)
        : input_(file_holding(bytes), buffer_, limit)
    {
    }
    BitmapInput& input() { return input_; }

private:
    unsigned char buffer_[8192];
    BitmapInput input_;
};

// A TextOutput whose bytes the test can read back once it is done.
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    TextOutput& output() { return output_; }
    // Closes the output and gives every byte written to it.
    std::string bytes();

private:
    std::FILE* file_;
    char buffer_[TextOutput::room_limit];
    TextOutput output_;
};

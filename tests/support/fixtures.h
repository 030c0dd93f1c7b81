// Helpers shared by the tests: bitmaps built in code, expected texts written
// in readable Japanese, and stage inputs and outputs held in temporary files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/bitmap_input.h"
#include "io/text_output.h"

// The UTF-8 text as the program writes it: Shift-JIS, each '\n' as CR LF.
std::string dos_text(std::string_view utf8);

// The program's messages, readable; dos_text() gives their bytes.
namespace message {
inline const std::string no_base_name = "ファイル名を指定してください。\n";
inline const std::string cannot_open = "ファイルが開けません。\n";
inline const std::string cannot_create = "ファイルが作成できません。\n";
inline const std::string size_warning = "画像サイズが２５６×２５６じゃありません！\n";
inline const std::string monochrome_warning = "モノクロじゃありません！\n";
inline const std::string compression_warning = "無圧縮じゃありません！\n";
inline const std::string offset_warning = "画像データのオフセットが６２じゃありません！\n";
inline const std::string end_of_file = "EOFです！\n";
inline const std::string cannot_read = "ファイルが読めません。\n";
inline const std::string cannot_write = "ファイルに書き込めません。\n";
} // namespace message

// The note that opens every table file, readable; dos_text() gives its bytes.
inline const std::string table_note = "配列サイズと末尾のカンマは手動で修正してください。\n\n";

// The header values that the report shows; by default those of a correct
// 256 x 256 1-bit bitmap.
struct HeaderValues {
    std::uint32_t width = 256;
    std::uint32_t height = 256;
    std::uint32_t bit_count = 1;
    std::uint32_t compression = 0;
};

// The little-endian field of width bytes at offset in file, bytes past its
// end as zero, as the program reads it.
std::uint32_t file_field(std::string_view file, std::size_t offset, std::size_t width);

// The header values of a bitmap file, fields past its end as zero.
HeaderValues header_values_of(std::string_view file);

// The report's lines as the program writes them: FILE NAME with
// input_name's own bytes (not converted), then the four values; no warnings.
std::string header_report(std::string_view input_name, const HeaderValues& values = {});

// One entry line of the table, readable: x padded to three places, and y too
// except in the last column of a byte.
std::string entry_line(int x, int y);

// The table file's note and head line for base_name (its own bytes, not
// converted), and the whole file with the given readable entry lines.
std::string table_head(std::string_view base_name);
std::string table_file(std::string_view base_name, const std::string& entries);

// A table's entries {x,y} in the order of its lines, as (x, y): the lines of
// a table file, or readable entry lines; a line that is no entry is passed
// over.
std::vector<std::pair<int, int>> table_entries(std::string_view table);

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

// The terminal preview of stored pixel rows as a model draws it: for each
// pixel of index 0, its quarter of a character cell of 4 x 8 pixels in
// Unicode quarter blocks, the row labelled 0 at the top; a line a cell row.
std::string preview_model(std::string_view pixel_bytes);

// What a console shows inside a preview's frame, each line without its left
// and right edge, and how many lines of the frame's top and bottom it holds.
struct FramedPreview {
    std::string drawn;
    std::size_t frame_lines = 0;
};
FramedPreview framed_preview(std::string_view console);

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

/*
 * Checks how the header stage decodes a bitmap's fields, what it prints, whether it lets the run
 * go on, and where it leaves the input. Field decoding is tested directly on a filled array; the
 * other tests pass a file's bytes through run_header, which runs the stage and then reads one more
 * byte from the same input. That byte shows how far the stage has read: to byte 62 when it goes on
 * with a full file, to byte 54 when compression stops it. Expected consoles are built from the
 * values to be reported followed by the warnings in their order.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "bitmap/header.h"
#include "support/fixtures.h"

namespace {

struct HeaderRun {
    RunOutcome outcome;
    std::string console;
    // An int, so that it can hold end_of_input as well as a byte's value.
    int next_byte; // the first byte the table stage would read
};

// The extra byte is read only after the stage has returned, since it would otherwise take a header
// byte away from it. The input is a reference obtained from held, which therefore stays in scope
// until the last read.
HeaderRun run_header(const std::string& file)
{
    HeldInput held(file);
    BitmapInput& input = held.input();
    CapturedOutput console;
    const RunOutcome outcome = report_header_and_decide(input, console.output(), "PIC.BMP");
    const int next_byte = input.read_byte();
    return {outcome, console.bytes(), next_byte};
}

// The console of the stage: the report of values, then the readable
// warnings.
std::string expected_console(const HeaderValues& values, const std::string& warnings = "")
{
    return header_report("PIC.BMP", values) + dos_text(warnings);
}

using message::compression_warning;
using message::monochrome_warning;
using message::offset_warning;
using message::size_warning;

} // namespace

// The bytes within a field mostly differ and several top bytes have their high bit set, so a wrong
// byte order or a sign extension changes the result: 01 02 03 84 must give 0x84030201. Bytes
// outside the five fields stay zero.
TEST(DecodeHeader, ReadsLittleEndianFieldsAtTheirOffsets)
{
    std::array<unsigned char, headers_size> header{};
    const unsigned char width[] = {0x01, 0x02, 0x03, 0x84};
    const unsigned char height[] = {0x00, 0xFF, 0xFF, 0xFF};
    const unsigned char bit_count[] = {0x18, 0x80};
    const unsigned char compression[] = {0x02, 0x00, 0x00, 0x01};
    const unsigned char data_offset[] = {0x8A, 0x00, 0x01, 0x80};
    std::copy(std::begin(data_offset), std::end(data_offset), header.begin() + 10);
    std::copy(std::begin(width), std::end(width), header.begin() + 18);
    std::copy(std::begin(height), std::end(height), header.begin() + 22);
    std::copy(std::begin(bit_count), std::end(bit_count), header.begin() + 28);
    std::copy(std::begin(compression), std::end(compression), header.begin() + 30);

    const HeaderSummary summary = decode_header(header);
    EXPECT_EQ(summary.bcWidth, 0x84030201u);
    EXPECT_EQ(summary.bcHeight, 0xFFFFFF00u);
    EXPECT_EQ(summary.bcBitCount, 0x8018u);
    EXPECT_EQ(summary.biCompression, 0x01000002u);
    EXPECT_EQ(summary.bfOffBits, 0x8001008Au);
}

TEST(HeaderStage, ACorrectBitmapGetsItsReportAndNoWarning)
{
    const HeaderRun run = run_header(TestBitmap{}.bytes());
    EXPECT_EQ(run.outcome, RunOutcome::go_on);
    EXPECT_EQ(run.console, expected_console({256, 256, 1, 0}));
    EXPECT_EQ(run.next_byte, 0xFF) << "the stage must stop at byte 62, the first pixel byte";
}

// 0x5A replaces the 0xFF that the plain bitmap has as its first pixel byte. The headers end at 54
// and the colour table takes 8 more bytes, so the marker at 62 is next only if exactly those are
// skipped.
TEST(HeaderStage, SkipsExactlyTheEightColourTableBytes)
{
    TestBitmap bitmap;
    bitmap.pixels[0] = '\x5A';
    EXPECT_EQ(run_header(bitmap.bytes()).next_byte, 0x5A);
}

// One row of the warning table. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct WarningCase {
    const char* name;
    TestBitmap bitmap;
    std::string expected_console;
    RunOutcome outcome;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WarningCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

class HeaderWarnings : public testing::TestWithParam<WarningCase> {};

TEST_P(HeaderWarnings, ReportTheValuesThenWarnInOrder)
{
    const WarningCase& c = GetParam();
    const HeaderRun run = run_header(c.bitmap.bytes());
    EXPECT_EQ(run.console, c.expected_console);
    EXPECT_EQ(run.outcome, c.outcome);
}

// Warnings come in the order size, monochrome, then compression or offset. Compression alone turns
// the outcome to stop, and it also keeps the offset warning from appearing, as CompressedDataAt138
// shows. Values are reported unsigned: a height of -256 is 4294967296 - 256 = 4294967040.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderWarnings,
    testing::Values(
        WarningCase{"Height255", TestBitmap{.height = 255}, expected_console({256, 255, 1, 0}, size_warning),
                    RunOutcome::go_on},
        WarningCase{"Width257", TestBitmap{.width = 257}, expected_console({257, 256, 1, 0}, size_warning),
                    RunOutcome::go_on},
        WarningCase{"TopDown", TestBitmap{.height = static_cast<std::uint32_t>(-256)},
                    expected_console({256, 4294967040, 1, 0}, size_warning), RunOutcome::go_on},
        WarningCase{"FourBit", TestBitmap{.bit_count = 4}, expected_console({256, 256, 4, 0}, monochrome_warning),
                    RunOutcome::go_on},
        WarningCase{"Rle8", TestBitmap{.bit_count = 8, .compression = 1},
                    expected_console({256, 256, 8, 1}, monochrome_warning + compression_warning), RunOutcome::stop},
        WarningCase{"CompressedOnly", TestBitmap{.compression = 3},
                    expected_console({256, 256, 1, 3}, compression_warning), RunOutcome::stop},
        // The rows after a V5 header: still read from byte 62, with a warning.
        WarningCase{"DataAt138", TestBitmap{.data_offset = 138}, expected_console({256, 256, 1, 0}, offset_warning),
                    RunOutcome::go_on},
        WarningCase{"CompressedDataAt138", TestBitmap{.compression = 1, .data_offset = 138},
                    expected_console({256, 256, 1, 1}, compression_warning), RunOutcome::stop},
        WarningCase{"SizeDepthAndOffset", TestBitmap{.width = 16, .bit_count = 4, .data_offset = 118},
                    expected_console({16, 256, 4, 0}, size_warning + monochrome_warning + offset_warning),
                    RunOutcome::go_on},
        WarningCase{"AllThree", TestBitmap{.width = 127, .height = 64, .bit_count = 4, .compression = 2},
                    expected_console({127, 64, 4, 2}, size_warning + monochrome_warning + compression_warning),
                    RunOutcome::stop}),
    [](const testing::TestParamInfo<WarningCase>& info) { return info.param.name; });

// Byte 54 is the first after the headers. Finding the marker there still unread shows that the
// stage stopped before the colour table.
TEST(HeaderStage, ACompressedBitmapIsNotReadPastItsHeaders)
{
    TestBitmap bitmap{.compression = 1};
    std::string file = bitmap.bytes();
    file[54] = '\x77';
    EXPECT_EQ(run_header(file).next_byte, 0x77);
}

TEST(HeaderStage, MissingBytesReadAsZero)
{
    // Zero differs from the wanted 256, from the bit count 1 and from the offset 62, hence three
    // warnings. A compression of zero counts as uncompressed, so the stage goes on even for an
    // empty file.
    const std::string zeros = expected_console({0, 0, 0, 0}, size_warning + monochrome_warning + offset_warning);
    const HeaderRun empty = run_header("");
    EXPECT_EQ(empty.console, zeros);
    EXPECT_EQ(empty.outcome, RunOutcome::go_on);
    EXPECT_EQ(empty.next_byte, BitmapInput::end_of_input);

    // Ends inside the width field: only its first two bytes are there.
    const HeaderRun cut = run_header(TestBitmap{}.bytes().substr(0, 20));
    // Bytes 18 and 19 are 00 01, which with two zeros above them still make 256. The size warning
    // comes from the height of 0. The offset field at byte 10 is whole, so it brings no warning.
    EXPECT_EQ(cut.console, expected_console({256, 0, 0, 0}, size_warning + monochrome_warning));

    // Ends inside the offset field: the 62 in its first byte is there.
    const HeaderRun offset_cut = run_header(TestBitmap{}.bytes().substr(0, 11));
    // With its three upper bytes read as zero the offset is still 62, so the offset warning must
    // be absent here, unlike for the empty file.
    EXPECT_EQ(offset_cut.console, expected_console({0, 0, 0, 0}, size_warning + monochrome_warning));
}

// The first two bytes, normally "BM", have no effect on the stage: with "PK" in their place the
// report is the same and no warning is added.
TEST(HeaderStage, ReportsAnyFileLikeABitmap)
{
    std::string file = TestBitmap{}.bytes();
    file[0] = 'P';
    file[1] = 'K';
    EXPECT_EQ(run_header(file).console, expected_console({256, 256, 1, 0}));
}

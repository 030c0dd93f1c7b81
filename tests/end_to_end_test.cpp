// Runs the built program as a user would, in a folder of its own, and checks
// the console bytes, the table file and the exit status exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <string>

#include "support/fixtures.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

// Builds the expected console text in UTF-8 with plain LF ends. Callers pass the result through
// dos_text() before comparing, because the program's own output has CR LF line ends.
std::string report(const std::string& input_name, const std::string& values)
{
    return "FILE NAME " + input_name + "\n" + values;
}

} // namespace

TEST_F(EndToEnd, ConvertsABitmap)
{
    // The three pixels cover both entry layouts. At x = 15, the last column of a byte (15 % 8 =
    // 7), y is written without padding, giving "{ 15,9}", while x = 14 gives "{ 14,  9}". Row 255
    // comes before row 9 because the bitmap's first stored row has y = 255.
    write_file("PIC.BMP", TestBitmap{}.select(0, 255).select(14, 9).select(15, 9).bytes());
    const ProgramRun result = run("PIC ignored-second-word");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, dos_text(report("PIC.BMP", correct_header_values)));
    EXPECT_EQ(read_file("PIC.C"), dos_text(table_note + "PIC_table [][2]= {\n{  0,255},\n{ 14,  9},\n{ 15,9},\n};\n"));
}

TEST_F(EndToEnd, WarningsAloneDoNotFailTheRun)
{
    // A wrong width and a wrong bit count each add a console line but do not stop the conversion.
    // No pixel is selected, so the table is the head followed directly by the closing line.
    write_file("PIC.BMP", TestBitmap{.width = 255, .bit_count = 4}.bytes());
    const ProgramRun result = run("PIC");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, dos_text(report("PIC.BMP", "bcWidth : 255\nbcHeight : 256\nbcBitCount : 4\n"
                                                         "biCompression : 0\n"
                                                         "画像サイズが２５６×２５６じゃありません！\n"
                                                         "モノクロじゃありません！\n")));
    EXPECT_EQ(read_file("PIC.C"), dos_text(table_note + "PIC_table [][2]= {\n};\n"));
}

TEST_F(EndToEnd, StartUpFailures)
{
    const ProgramRun no_argument = run("");
    EXPECT_EQ(no_argument.status, 255);
    EXPECT_EQ(no_argument.console, dos_text("ファイル名を指定してください。\n"));

    // Must run before PIC.BMP is written below, since the failure depends on that file being
    // absent.
    const ProgramRun missing = run("PIC");
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.console, dos_text("ファイルが開けません。\n"));
    // The bitmap is opened before the table is created, so a failed open leaves no table file
    // behind.
    EXPECT_FALSE(fs::exists("PIC.C"));

    write_file("PIC.BMP", TestBitmap{}.bytes());
    // A directory of that name makes creating the table fail whatever the user's permissions. The
    // console then holds no FILE NAME line, so this failure comes before the report.
    fs::create_directory("PIC.C");
    const ProgramRun cannot_create = run("PIC");
    EXPECT_EQ(cannot_create.status, 255);
    EXPECT_EQ(cannot_create.console, dos_text("ファイルが作成できません。\n"));
}

#ifndef _WIN32
// Name lookup tells case apart here, unlike on Windows.
TEST_F(EndToEnd, TheSuffixIsUpperCase)
{
    write_file("pic.bmp", TestBitmap{}.bytes());
    const ProgramRun result = run("pic");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dos_text("ファイルが開けません。\n"));

    // Only the suffix changes case. The base name keeps the case it was typed in, so the table is
    // pic.C.
    fs::rename("pic.bmp", "pic.BMP");
    EXPECT_EQ(run("pic").status, 0);
    EXPECT_TRUE(fs::exists("pic.C"));
}
#endif

TEST_F(EndToEnd, ACompressedBitmapLeavesAnEmptyTableAndFails)
{
    write_file("PIC.BMP", TestBitmap{.bit_count = 8, .compression = 1}.bytes());
    const ProgramRun result = run("PIC");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dos_text(report("PIC.BMP", "bcWidth : 256\nbcHeight : 256\nbcBitCount : 8\n"
                                                         "biCompression : 1\n"
                                                         "モノクロじゃありません！\n"
                                                         "無圧縮じゃありません！\n")));
    // Compression ends the run before the note is written, unlike an early end of input, which
    // leaves the note, the head and the entries so far.
    EXPECT_EQ(read_file("PIC.C"), "");
}

TEST_F(EndToEnd, AFileThatEndsEarlyLeavesAPartialTableAndFails)
{
    std::string file = TestBitmap{}.select(3, 255).bytes();
    // Keeps the 62 bytes before the pixel data, one whole row of 32 bytes and 8 bytes of the next.
    // The entry for (3, 255) lies in that first row, so it is written before the input runs out.
    file.resize(62 + 40);
    write_file("PIC.BMP", file);
    const ProgramRun result = run("PIC");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dos_text(report("PIC.BMP", correct_header_values) + "EOFです！\n"));
    EXPECT_EQ(read_file("PIC.C"), dos_text(table_note + "PIC_table [][2]= {\n{  3,255},\n"));
}

TEST_F(EndToEnd, LongBaseNamesAndDirectoryPartsAreKeptWhole)
{
    // With a four-character suffix the name stays within the usual limit of 255 bytes for one file
    // name.
    const std::string long_name(200, 'n');
    write_file(long_name + ".BMP", TestBitmap{}.bytes());
    const ProgramRun long_run = run(long_name);
    EXPECT_EQ(long_run.status, 0);
    EXPECT_EQ(long_run.console, dos_text(report(long_name + ".BMP", correct_header_values)));
    EXPECT_EQ(read_file(long_name + ".C"), dos_text(table_note + long_name + "_table [][2]= {\n};\n"));

    fs::create_directory("art");
    // The suffix is added after "pic.v2" and does not replace ".v2". The table head repeats the
    // directory part too.
    write_file("art/pic.v2.BMP", TestBitmap{}.select(255, 0).bytes());
    const ProgramRun nested = run("art/pic.v2");
    EXPECT_EQ(nested.status, 0);
    EXPECT_EQ(nested.console, dos_text(report("art/pic.v2.BMP", correct_header_values)));
    EXPECT_EQ(read_file("art/pic.v2.C"), dos_text(table_note + "art/pic.v2_table [][2]= {\n{255,0},\n};\n"));
}

TEST_F(EndToEnd, ConvertsTheBundledExample)
{
    // A bitmap written by a real imaging tool: every 0 bit of its pixel rows
    // becomes one entry.
    const std::string bitmap = read_file(fs::path(EXAMPLES_PATH) / "FUJI.BMP");
    ASSERT_EQ(bitmap.size(), 62u + 8192u);
    write_file("FUJI.BMP", bitmap);
    std::size_t zero_bits = 0;
    // The complement is an int, so the cast cuts it back to eight bits before counting: a byte
    // 0xFE gives 0x01, one zero bit.
    for (std::size_t i = 62; i < bitmap.size(); ++i)
        zero_bits += static_cast<std::size_t>(std::popcount(static_cast<unsigned char>(~bitmap[i])));

    const ProgramRun result = run("FUJI");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, dos_text(report("FUJI.BMP", correct_header_values)));

    const std::string table = read_file("FUJI.C");
    const std::string head = dos_text(table_note + "FUJI_table [][2]= {\n");
    ASSERT_EQ(table.substr(0, head.size()), head);
    ASSERT_TRUE(table.ends_with("\r\n};\r\n"));
    // Drops the four bytes of the closing line, "};" and CR LF, but keeps the line end of the last
    // entry, so the number of LFs equals the number of entries.
    const std::string entries = table.substr(head.size(), table.size() - head.size() - 4);
    EXPECT_EQ(static_cast<std::size_t>(std::count(entries.begin(), entries.end(), '\n')), zero_bits);
    // Keeps the count comparison from passing on a bitmap with few or no entries.
    EXPECT_GT(zero_bits, 1000u);
}

// The program on Windows, as its users there start it: from a console, with
// a file dropped on it, and through the README's batch file for dropping.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "support/fixtures.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

// Windows gives a program its words in the ANSI code page and the program
// opens its files by the same code page, so on a Japanese Windows (code page
// 932) a Japanese base name typed on the console finds the file of that name
// and goes into the console and the table head as Shift-JIS.
TEST_F(EndToEnd, AJapaneseBaseNameIsTakenInTheAnsiCodePage)
{
    if (GetACP() != 932)
        GTEST_SKIP() << "the ANSI code page is " << GetACP() << ", not 932: tests/windows/run sets a Japanese locale";
    const struct {
        const wchar_t* bitmap;
        const wchar_t* table;
        const char* base_name;
    } cases[] = {
        {L"富士山.BMP", L"富士山.C", "富士山"},
        // Second bytes 0x5C, the code of '\', are no directory separators.
        {L"表ソ.BMP", L"表ソ.C", "表ソ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base_name);
        write_file(c.bitmap, TestBitmap{}.select(15, 9).bytes());
        const std::string base_name = dos_text(c.base_name);
        const ProgramRun result = run(base_name);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.console, header_report(base_name + ".BMP"));
        EXPECT_EQ(read_file(c.table), table_file(base_name, "{ 15,9},\n"));
    }
}

namespace {

// The README's DROP.BAT, line by line.
const char* const drop_batch_lines[] = {
    "@echo off", "chcp 932 > nul", "set PATH=%~dp0;%PATH%", "cd /d \"%~dp1\"", "bmptable \"%~n1\"", "pause",
};

} // namespace

// Dropped on the program, a bitmap's whole name is taken as the base name;
// dropped on DROP.BAT beside the program, it is converted in its folder.
TEST_F(EndToEnd, ADroppedBitmapIsConvertedByTheBatchFileNotByTheProgram)
{
    const fs::path pictures = fs::current_path() / "My Pictures";
    fs::create_directories(pictures);
    const fs::path bitmap = pictures / "FUJI 2.bmp";
    write_file(bitmap, TestBitmap{}.select(15, 9).bytes());
    const std::string dropped = std::string("\"").append(bitmap.string()).append("\"");

    const ProgramRun on_the_program = run(dropped);
    EXPECT_EQ(on_the_program.status, 255);
    EXPECT_EQ(on_the_program.console, dos_text(message::cannot_open));
    EXPECT_FALSE(fs::exists(bitmap.string() + ".C"));

    fs::create_directory("tools");
    fs::copy_file(BMPTABLE_PATH, "tools/bmptable.exe");
    std::string batch;
    for (const char* line : drop_batch_lines)
        batch += std::string(line) + "\r\n";
    write_file("tools/DROP.BAT", batch);
    // pause waits for a key; the console's input is empty.
    EXPECT_EQ(shell_status("tools\\DROP.BAT " + dropped + " < NUL > console.out"), 0);
    const std::string console = read_file("console.out");
    const std::string report = header_report("FUJI 2.BMP");
    EXPECT_EQ(console.substr(0, report.size()), report);
    EXPECT_EQ(read_file(pictures / "FUJI 2.C"), table_file("FUJI 2", "{ 15,9},\n"));
}

TEST(WindowsDocuments, TheReadmeGivesTheBatchFileForDropping)
{
    std::string lines;
    for (const char* line : drop_batch_lines)
        lines += std::string(line) + "\n";
    const std::string readme = read_file(fs::path(EXAMPLES_PATH) / ".." / "README.md");
    EXPECT_NE(readme.find("```bat\n" + lines + "```\n"), std::string::npos);
}

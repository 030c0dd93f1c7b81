// The program on Windows, as its users there start it: from a console, with
// a file dropped on it, and through DROP.BAT, the download's batch file for
// dropping.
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

// DROP.BAT as the Windows download has it: the source's lines ending in CR LF.
std::string drop_batch()
{
    std::string batch;
    for (const char c : read_file(fs::path(EXAMPLES_PATH) / ".." / "cmake" / "windows-drop.bat")) {
        if (c == '\n')
            batch += '\r';
        batch += c;
    }
    return batch;
}

std::string dropped_name(const fs::path& file) { return std::string("\"").append(file.string()).append("\""); }

} // namespace

// Dropped on the program, a bitmap's whole name is taken as the base name;
// dropped on DROP.BAT beside the program, each bitmap is converted in its
// folder, in the order given, and a file of another kind is left alone
// rather than taken for the bitmap of its base name.
TEST_F(EndToEnd, DroppedBitmapsAreConvertedByTheBatchFileNotByTheProgram)
{
    const fs::path pictures = fs::current_path() / "My Pictures";
    const fs::path others = fs::current_path() / "Other (2)";
    fs::create_directories(pictures);
    fs::create_directories(others);
    const fs::path fuji = pictures / "FUJI 2.bmp";
    const fs::path sun = others / "SUN.BMP";
    const fs::path moon_picture = others / "MOON.png";
    write_file(fuji, TestBitmap{}.select(15, 9).bytes());
    write_file(sun, TestBitmap{}.select(3, 200).bytes());
    write_file(others / "MOON.BMP", TestBitmap{}.select(1, 1).bytes());
    write_file(moon_picture, "not a bitmap");

    const ProgramRun on_the_program = run(dropped_name(fuji));
    EXPECT_EQ(on_the_program.status, 255);
    EXPECT_EQ(on_the_program.console, dos_text(message::cannot_open));
    EXPECT_FALSE(fs::exists(fuji.string() + ".C"));

    fs::create_directory("tools");
    fs::copy_file(BMPTABLE_PATH, "tools/bmptable.exe");
    write_file("tools/DROP.BAT", drop_batch());
    // pause waits for a key; the console's input is empty.
    EXPECT_EQ(shell_status("tools\\DROP.BAT " + dropped_name(fuji) + " " + dropped_name(moon_picture) + " " +
                           dropped_name(sun) + " < NUL > console.out"),
              0);
    const std::string console = read_file("console.out");
    const std::string reports = header_report("FUJI 2.BMP") + "\r\n" +
                                "\"MOON.png\" is not a .BMP bitmap: left alone.\r\n\r\n" + header_report("SUN.BMP") +
                                "\r\n";
    EXPECT_EQ(console.substr(0, reports.size()), reports);
    EXPECT_EQ(read_file(pictures / "FUJI 2.C"), table_file("FUJI 2", entry_line(15, 9)));
    EXPECT_EQ(read_file(others / "SUN.C"), table_file("SUN", entry_line(3, 200)));
    EXPECT_FALSE(fs::exists(others / "MOON.C"));
}

// The program on Windows, as its users there type it. Windows gives a
// program its words in the ANSI code page and the program opens its files by
// the same code page, so on a Japanese Windows (code page 932) a Japanese
// base name typed on the console finds the file of that name and goes into
// the console and the table head as Shift-JIS.
#include <gtest/gtest.h>

#include <string>

#define NOMINMAX
#include <windows.h>

#include "support/fixtures.h"
#include "support/program_run.h"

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

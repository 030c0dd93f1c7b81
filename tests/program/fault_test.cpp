// The program on files that are not what they seem, on every system it is
// built for: each run must end with its exact console text and status, and a
// table is either whole or fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fixtures.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

class Faults : public EndToEnd {};

TEST_F(Faults, ABitmapThatIsADirectoryCannotBeOpened)
{
    fs::create_directory("PIC.BMP");
    expect_cannot_open();
}

TEST_F(Faults, ABitmapLongerThanItsPixelDataIsReadNoFurther)
{
    // Zero bytes after the pixel data would each select eight pixels.
    write_file("PIC.BMP", TestBitmap{}.select(255, 0).bytes() + std::string(10000, '\0'));
    const ProgramRun result = run("PIC");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, header_report("PIC.BMP"));
    EXPECT_EQ(read_file("PIC.C"), table_file("PIC", "{255,0},\n"));
}

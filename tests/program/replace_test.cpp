// The table file is replaced only by a whole table: every run that fails
// leaves an earlier PIC.C byte for byte as it was, or none where there was
// none, and no run leaves any other file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

// The names in the current folder, sorted, without the console's file.
std::vector<std::string> files_here()
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator("."))
        if (entry.path().filename() != "console.out")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST_F(EndToEnd, AFailedRunLeavesAnEarlierTableAsItWasAndCreatesNone)
{
    const std::string plain = example_bitmap().bytes();
    // The first bytes of a PNG file: a picture, but no bitmap.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\0\0\0\x01\0\x01\0\0\0\0", 29);
    const std::string warnings = message::size_warning + message::monochrome_warning + message::offset_warning;
    const struct {
        const char* what;
        std::string bitmap;
        HeaderValues values;
        std::string messages; // readable
    } cases[] = {
        {"compressed", TestBitmap{.compression = 2}.bytes(), {.compression = 2}, message::compression_warning},
        {"empty", "", {0, 0, 0, 0}, warnings + message::end_of_file},
        {"ends after the colour table", plain.substr(0, 62), {}, message::end_of_file},
        {"ends in the last row", plain.substr(0, plain.size() - 1), {}, message::end_of_file},
        {"a PNG file", png, {1, 65537, 0, 0}, warnings + message::end_of_file},
    };
    // Longer than any table above would be, and not text.
    const std::string earlier = "an earlier table, finished by hand\r\n" + std::string(40000, '\x81');
    for (const auto& c : cases) {
        for (const bool table_there : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (table_there ? ", an earlier table there" : ", no table there"));
            fs::remove("PIC.C");
            if (table_there)
                write_file("PIC.C", earlier);
            write_file("PIC.BMP", c.bitmap);
            const ProgramRun result = run("PIC");
            EXPECT_EQ(result.status, 255);
            EXPECT_EQ(result.console, header_report("PIC.BMP", c.values) + dos_text(c.messages));
            if (table_there) {
                EXPECT_TRUE(read_file("PIC.C") == earlier) << "the earlier table has changed";
                EXPECT_EQ(files_here(), (std::vector<std::string>{"PIC.BMP", "PIC.C"}));
            } else {
                EXPECT_EQ(files_here(), std::vector<std::string>{"PIC.BMP"});
            }
        }
    }
}

TEST_F(EndToEnd, AWholeTableReplacesALongerEarlierFileAndLeavesNothingElse)
{
    write_file("PIC.BMP", example_bitmap().bytes());
    write_file("PIC.C", std::string(100000, 'x'));
    const ProgramRun result = run("PIC");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, header_report("PIC.BMP"));
    EXPECT_EQ(read_file("PIC.C"), table_file("PIC", example_entries));
    EXPECT_EQ(files_here(), (std::vector<std::string>{"PIC.BMP", "PIC.C"}));
}

TEST_F(EndToEnd, WhatStopsTheTableIsFoundBeforeTheReport)
{
    // A folder named PIC.C: the message alone, the folder as it was.
    write_file("PIC.BMP", example_bitmap().bytes());
    fs::create_directory("PIC.C");
    write_file("PIC.C/inside", "kept");
    const ProgramRun result = run("PIC");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dos_text(message::cannot_create));
    EXPECT_EQ(read_file("PIC.C/inside"), "kept");
    EXPECT_EQ(files_here(), (std::vector<std::string>{"PIC.BMP", "PIC.C"}));
}

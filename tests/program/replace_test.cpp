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

std::string report_of(const std::string& header_values)
{
    return "FILE NAME PIC.BMP\n" + header_values;
}

const std::string zero_header_values = "bcWidth : 0\nbcHeight : 0\nbcBitCount : 0\nbiCompression : 0\n"
                                       "画像サイズが２５６×２５６じゃありません！\n"
                                       "モノクロじゃありません！\n"
                                       "画像データのオフセットが６２じゃありません！\n";

} // namespace

TEST_F(EndToEnd, AFailedRunLeavesAnEarlierTableAsItWasAndCreatesNone)
{
    const std::string plain = example_bitmap().bytes();
    // The first bytes of a PNG file: a picture, but no bitmap.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\0\0\0\x01\0\x01\0\0\0\0", 29);
    const struct {
        const char* what;
        std::string bitmap;
        std::string console;
    } cases[] = {
        {"compressed", TestBitmap{.compression = 2}.bytes(),
         report_of("bcWidth : 256\nbcHeight : 256\nbcBitCount : 1\nbiCompression : 2\n無圧縮じゃありません！\n")},
        {"empty", "", report_of(zero_header_values + "EOFです！\n")},
        {"ends after the colour table", plain.substr(0, 62), report_of(correct_header_values + "EOFです！\n")},
        {"ends in the last row", plain.substr(0, plain.size() - 1), report_of(correct_header_values + "EOFです！\n")},
        {"a PNG file", png,
         report_of("bcWidth : 1\nbcHeight : 65537\nbcBitCount : 0\nbiCompression : 0\n"
                   "画像サイズが２５６×２５６じゃありません！\n"
                   "モノクロじゃありません！\n"
                   "画像データのオフセットが６２じゃありません！\n"
                   "EOFです！\n")},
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
            EXPECT_EQ(result.console, dos_text(c.console));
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
    EXPECT_EQ(result.console, dos_text(report_of(correct_header_values)));
    EXPECT_EQ(read_file("PIC.C"), dos_text(table_note + "PIC_table [][2]= {\n" + example_entries + "};\n"));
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
    EXPECT_EQ(result.console, dos_text("ファイルが作成できません。\n"));
    EXPECT_EQ(read_file("PIC.C/inside"), "kept");
    EXPECT_EQ(files_here(), (std::vector<std::string>{"PIC.BMP", "PIC.C"}));
}

#include <gtest/gtest.h>

#include <string>

#include "table/table.h"
#include "support/fixtures.h"

namespace {

struct TableRun {
    bool complete;
    std::string table;
    std::string console;
};

// Runs the table stage on pixel bytes as they follow the colour table.
TableRun run_table(const std::string& pixel_bytes, std::string_view base_name = "PIC")
{
    HeldInput held(pixel_bytes);
    BitmapInput& input = held.input();
    CapturedOutput table;
    CapturedOutput console;
    const bool complete = write_table(input, table.output(), console.output(), base_name);
    return {complete, table.bytes(), console.bytes()};
}

const std::string head = table_note + "PIC_table [][2]= {\n";

} // namespace

TEST(TableStage, WritesTheSevenLineExample)
{
    const TableRun run = run_table(example_bitmap().pixels);
    EXPECT_TRUE(run.complete);
    EXPECT_EQ(run.table, dos_text(head + example_entries + "};\n"));
    EXPECT_EQ(run.console, "");
}

TEST(TableStage, PadsYInEveryColumnButTheLastOfEachByte)
{
    // One pixel of each column class, in a row whose label needs padding.
    TestBitmap bitmap;
    for (int x = 16; x < 24; ++x)
        bitmap.select(x, 7);
    EXPECT_EQ(run_table(bitmap.pixels).table,
              dos_text(head + "{ 16,  7},\n{ 17,  7},\n{ 18,  7},\n{ 19,  7},\n{ 20,  7},\n{ 21,  7},\n{ 22,  7},\n"
                              "{ 23,7},\n};\n"));
}

TEST(TableStage, AStoredByteSelectsItsZeroBits)
{
    std::string pixels(8192, '\xff');
    pixels[0] = '\x7f';             // first pixel of the first row stored
    pixels[8191] = '\xfe';          // last pixel of the last row stored
    pixels[32 * 100 + 31] = '\x00'; // a whole byte at the end of row 155
    EXPECT_EQ(run_table(pixels).table,
              dos_text(head + "{  0,255},\n{248,155},\n{249,155},\n{250,155},\n{251,155},\n{252,155},\n"
                              "{253,155},\n{254,155},\n{255,155},\n{255,0},\n};\n"));
}

TEST(TableStage, APictureWithoutIndexZeroGivesAnEmptyTable)
{
    EXPECT_EQ(run_table(std::string(8192, '\xff')).table, dos_text(head + "};\n"));
}

TEST(TableStage, APictureOfOnlyIndexZeroListsEveryPixelInStoredOrder)
{
    const TableRun run = run_table(std::string(8192, '\0'));
    ASSERT_TRUE(run.complete);

    std::string expected = head;
    char line[16];
    for (int y = 255; y >= 0; --y)
        for (int x = 0; x < 256; ++x) {
            std::snprintf(line, sizeof line, x % 8 == 7 ? "{%3d,%d},\n" : "{%3d,%3d},\n", x, y);
            expected += line;
        }
    expected += "};\n";
    EXPECT_EQ(run.table, dos_text(expected));
}

TEST(TableStage, AnEarlyEndKeepsTheEntriesSoFarAndWritesNoClosingLine)
{
    const std::string eof_message = dos_text("EOFです！\n");

    const TableRun nothing = run_table("");
    EXPECT_FALSE(nothing.complete);
    EXPECT_EQ(nothing.table, dos_text(head));
    EXPECT_EQ(nothing.console, eof_message);

    // Three bytes of the first row: the third selects (16, 255).
    const TableRun mid_row = run_table("\xff\xff\x7f");
    EXPECT_FALSE(mid_row.complete);
    EXPECT_EQ(mid_row.table, dos_text(head + "{ 16,255},\n"));
    EXPECT_EQ(mid_row.console, eof_message);

    // A 256 x 255 bitmap: its rows are labelled 255 down to 1.
    std::string rows_255(8192 - 32, '\xff');
    rows_255[8192 - 33] = '\xfe';
    const TableRun short_picture = run_table(rows_255);
    EXPECT_FALSE(short_picture.complete);
    EXPECT_EQ(short_picture.table, dos_text(head + "{255,1},\n"));
    EXPECT_EQ(short_picture.console, eof_message);
}

TEST(TableStage, IgnoresBytesAfterThePixelData)
{
    std::string pixels(8192, '\xff');
    pixels += std::string(100, '\0');
    const TableRun run = run_table(pixels);
    EXPECT_TRUE(run.complete);
    EXPECT_EQ(run.table, dos_text(head + "};\n"));
}

TEST(TableStage, PutsTheBaseNameIntoTheHeadUnchanged)
{
    const TableRun run = run_table(std::string(8192, '\xff'), "../art/my-pic.v2");
    EXPECT_EQ(run.table, dos_text(table_note + "../art/my-pic.v2_table [][2]= {\n};\n"));
}

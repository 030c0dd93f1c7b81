#include <gtest/gtest.h>

#include <random>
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

const std::string head = table_head("PIC");

} // namespace

TEST(TableStage, WritesTheSevenLineExample)
{
    const TableRun run = run_table(example_bitmap().pixels);
    EXPECT_TRUE(run.complete);
    EXPECT_EQ(run.table, table_file("PIC", example_entries));
    EXPECT_EQ(run.console, "");
}

TEST(TableStage, PadsYInEveryColumnButTheLastOfEachByte)
{
    // One pixel of each column class, in a row whose label needs padding.
    TestBitmap bitmap;
    for (int x = 16; x < 24; ++x)
        bitmap.select(x, 7);
    EXPECT_EQ(run_table(bitmap.pixels).table,
              head + dos_text("{ 16,  7},\n{ 17,  7},\n{ 18,  7},\n{ 19,  7},\n{ 20,  7},\n{ 21,  7},\n{ 22,  7},\n"
                              "{ 23,7},\n};\n"));
}

TEST(TableStage, AStoredByteSelectsItsZeroBits)
{
    std::string pixels(8192, '\xff');
    pixels[0] = '\x7f';             // first pixel of the first row stored
    pixels[8191] = '\xfe';          // last pixel of the last row stored
    pixels[32 * 100 + 31] = '\x00'; // a whole byte at the end of row 155
    EXPECT_EQ(run_table(pixels).table,
              head + dos_text("{  0,255},\n{248,155},\n{249,155},\n{250,155},\n{251,155},\n{252,155},\n"
                              "{253,155},\n{254,155},\n{255,155},\n{255,0},\n};\n"));
}

TEST(TableStage, APictureWithoutIndexZeroGivesAnEmptyTable)
{
    EXPECT_EQ(run_table(std::string(8192, '\xff')).table, table_file("PIC", ""));
}

TEST(TableStage, APictureOfOnlyIndexZeroListsEveryPixelInStoredOrder)
{
    const TableRun run = run_table(std::string(8192, '\0'));
    ASSERT_TRUE(run.complete);

    std::string entries;
    for (int y = 255; y >= 0; --y)
        for (int x = 0; x < 256; ++x)
            entries += entry_line(x, y);
    EXPECT_EQ(run.table, table_file("PIC", entries));
}

TEST(TableStage, AnEarlyEndKeepsTheEntriesSoFarAndWritesNoClosingLine)
{
    const std::string eof_message = dos_text(message::end_of_file);

    const TableRun nothing = run_table("");
    EXPECT_FALSE(nothing.complete);
    EXPECT_EQ(nothing.table, head);
    EXPECT_EQ(nothing.console, eof_message);

    // Three bytes of the first row: the third selects (16, 255).
    const TableRun mid_row = run_table("\xff\xff\x7f");
    EXPECT_FALSE(mid_row.complete);
    EXPECT_EQ(mid_row.table, head + dos_text("{ 16,255},\n"));
    EXPECT_EQ(mid_row.console, eof_message);

    // A 256 x 255 bitmap: its rows are labelled 255 down to 1.
    std::string rows_255(8192 - 32, '\xff');
    rows_255[8192 - 33] = '\xfe';
    const TableRun short_picture = run_table(rows_255);
    EXPECT_FALSE(short_picture.complete);
    EXPECT_EQ(short_picture.table, head + dos_text("{255,1},\n"));
    EXPECT_EQ(short_picture.console, eof_message);
}

TEST(TableStage, IgnoresBytesAfterThePixelData)
{
    std::string pixels(8192, '\xff');
    pixels += std::string(100, '\0');
    const TableRun run = run_table(pixels);
    EXPECT_TRUE(run.complete);
    EXPECT_EQ(run.table, table_file("PIC", ""));
}

TEST(TableStage, PutsTheBaseNameIntoTheHeadUnchanged)
{
    const TableRun run = run_table(std::string(8192, '\xff'), "../art/my-pic.v2");
    EXPECT_EQ(run.table, table_file("../art/my-pic.v2", ""));
}

TEST(TableStage, EveryPatternOfStoredBytesMatchesTheModel)
{
    // Every byte value in every byte column of the row, in rows whose labels
    // have one, two and three digits.
    std::string every_value(8192, '\0');
    for (std::size_t at = 0; at < every_value.size(); ++at)
        every_value[at] = static_cast<char>((at / 32 + at % 32 * 7) & 0xff);
    // Three of every four pixels of index 0, at random.
    std::mt19937 random(20);
    std::string dense_random(8192, '\0');
    for (char& stored : dense_random)
        stored = static_cast<char>(random() & random() & 0xff);

    const struct {
        const char* name;
        std::string pixels;
    } cases[] = {
        {"every value in every column", every_value},
        {"0x01: the first seven pixels of every byte", std::string(8192, '\x01')},
        {"0x80: the last seven pixels of every byte", std::string(8192, '\x80')},
        {"0x7F and 0xFE: one pixel at either end", std::string(8192, '\x7f') + std::string(8192, '\xfe')},
        {"0x55: every other pixel", std::string(8192, '\x55')},
        {"three quarters at random", dense_random},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TableRun run = run_table(c.pixels);
        EXPECT_TRUE(run.complete);
        EXPECT_EQ(first_difference(run.table, head + dos_text(expected_entries(c.pixels) + "};\n")), "");
    }
}

TEST(TableStage, AnEarlyEndAmidBusyBytesWritesTheirEntriesOnly)
{
    // Twenty bytes of 0x01 and the first of them again in the next row: the
    // rest of each row is past the end.
    for (const std::size_t size : {std::size_t{20}, std::size_t{33}}) {
        const std::string pixels(size, '\x01');
        const TableRun run = run_table(pixels);
        EXPECT_FALSE(run.complete);
        EXPECT_EQ(first_difference(run.table, head + dos_text(expected_entries(pixels))), "");
        EXPECT_EQ(run.console, dos_text("EOFです！\n"));
    }
}

// Runs the built program as a user would, in a folder of its own, and checks
// the console bytes, the table file and the exit status exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/fixtures.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

std::string bundled_example()
{
    return read_file(fs::path(EXAMPLES_PATH) / "FUJI.BMP");
}

} // namespace

// Every road through both stages, each from a folder where PIC.C holds an
// earlier run's table: a whole table replaces it, a failed run leaves it as it
// was, and neither leaves any other file behind.
TEST_F(EndToEnd, RunsThroughBothStages)
{
    const std::string earlier_table = "{  1,  1},\n";
    const std::string file_that_ends_early = TestBitmap{}.select(3, 255).bytes().substr(0, 62 + 40);
    const struct {
        const char* what;
        std::string bitmap;
        std::string arguments;
        int status;
        HeaderValues values;
        std::string messages; // the console after the report, readable
        std::string table;
    } cases[] = {
        {"the example; a second word is ignored", example_bitmap().bytes(), "PIC ignored-second-word", 0, {}, "",
         table_file("PIC", example_entries)},
        {"warnings alone do not fail the run", TestBitmap{.width = 255, .bit_count = 4}.bytes(), "PIC", 0,
         {.width = 255, .bit_count = 4}, message::size_warning + message::monochrome_warning, table_file("PIC", "")},
        {"a compressed bitmap leaves the earlier table and fails",
         TestBitmap{.bit_count = 8, .compression = 1}.bytes(), "PIC", 255, {.bit_count = 8, .compression = 1},
         message::monochrome_warning + message::compression_warning, earlier_table},
        {"a file that ends early leaves the earlier table and fails", file_that_ends_early, "PIC", 255, {},
         message::end_of_file, earlier_table},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("PIC.BMP", c.bitmap);
        write_file("PIC.C", earlier_table);
        const ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.console, header_report("PIC.BMP", c.values) + dos_text(c.messages));
        EXPECT_EQ(read_file("PIC.C"), c.table);
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3)
            << "files other than PIC.BMP, PIC.C and console.out";
    }
}

TEST_F(EndToEnd, StartUpFailures)
{
    const ProgramRun no_argument = run("");
    EXPECT_EQ(no_argument.status, 255);
    EXPECT_EQ(no_argument.console, dos_text(message::no_base_name));

    const ProgramRun missing = run("PIC");
    EXPECT_EQ(missing.status, 255);
    EXPECT_EQ(missing.console, dos_text(message::cannot_open));
    EXPECT_FALSE(fs::exists("PIC.C"));
    // A table file already there is left as it was.
    write_file("PIC.C", "an earlier table");
    EXPECT_EQ(run("PIC").console, dos_text(message::cannot_open));
    EXPECT_EQ(read_file("PIC.C"), "an earlier table");
    fs::remove("PIC.C");

    write_file("PIC.BMP", TestBitmap{}.bytes());
    fs::create_directory("PIC.C");
    const ProgramRun cannot_create = run("PIC");
    EXPECT_EQ(cannot_create.status, 255);
    EXPECT_EQ(cannot_create.console, dos_text(message::cannot_create));
}

// MS-DOS names are 8.3, and its command line holds 126 characters.
#ifndef BMPTABLE_TESTS_DOS
TEST_F(EndToEnd, LongBaseNamesAndDirectoryPartsAreKeptWhole)
{
    const struct {
        const char* what;
        std::string base_name;
        TestBitmap bitmap;
        std::string entries;
    } cases[] = {
        {"200 characters", std::string(200, 'n'), TestBitmap{}, ""},
        {"a directory part, and a dot in the name", "art/pic.v2", TestBitmap{}.select(255, 0), "{255,0},\n"},
#ifndef _WIN32
        // Too long for the program's fixed room, which then asks for memory.
        {"a directory of 150 characters", std::string(150, 'd') + "/" + std::string(200, 'n'), TestBitmap{}, ""},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path bitmap = c.base_name + ".BMP";
        if (bitmap.has_parent_path())
            fs::create_directory(bitmap.parent_path());
        write_file(bitmap, c.bitmap.bytes());
        const ProgramRun result = run(c.base_name);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.console, header_report(c.base_name + ".BMP"));
        EXPECT_EQ(read_file(c.base_name + ".C"), table_file(c.base_name, c.entries));
    }
}
#endif

TEST_F(EndToEnd, ConvertsTheBundledExample)
{
    // A bitmap written by a real imaging tool, its table checked entry by
    // entry against the tests' own model of it.
    const std::string bitmap = bundled_example();
    ASSERT_EQ(bitmap.size(), 62u + 8192u);
    write_file("FUJI.BMP", bitmap);
    const std::string entries = expected_entries(std::string_view(bitmap).substr(62));
    ASSERT_GT(std::count(entries.begin(), entries.end(), '\n'), 1000);

    const ProgramRun result = run("FUJI");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, header_report("FUJI.BMP"));
    EXPECT_EQ(first_difference(read_file("FUJI.C"), table_file("FUJI", entries)), "");
}

#ifndef _WIN32
// Finished by hand as the manual page says, the table is C that a strict C89
// compiler takes, and a program built on it holds the bitmap's points.
TEST_F(EndToEnd, TheFinishedTableCompilesAndHoldsThePoints)
{
    SKIP_UNLESS_INSTALLED(tools::c_compiler) << "; it compiles the table";
    const std::string bitmap = bundled_example();
    write_file("FUJI.BMP", bitmap);
    ASSERT_EQ(run("FUJI").status, 0);

    // The points as a program prints them, one "x y" line each, read from
    // the bitmap's bits.
    std::string points;
    std::size_t point_count = 0;
    for (std::size_t at = 62; at < bitmap.size(); ++at)
        for (int bit = 0; bit < 8; ++bit)
            if (!(static_cast<unsigned char>(bitmap[at]) & (0x80 >> bit))) {
                const std::size_t x = (at - 62) % 32 * 8 + static_cast<std::size_t>(bit);
                const std::size_t y = 255 - (at - 62) / 32;
                points += std::to_string(x) + " " + std::to_string(y) + "\n";
                ++point_count;
            }

    // The lines from the head on, without their CRs: the note above is
    // deleted, as the manual page says.
    std::string table = read_file("FUJI.C");
    std::erase(table, '\r');
    const std::string head = "FUJI_table [][2]= {\n";
    const std::size_t head_at = table.find(head);
    ASSERT_NE(head_at, std::string::npos);
    const std::string entries_and_end = table.substr(head_at + head.size());
    const std::string last_entry_end = ",\n};\n";
    ASSERT_TRUE(entries_and_end.ends_with(last_entry_end));
    const std::string last_comma_dropped =
        entries_and_end.substr(0, entries_and_end.size() - last_entry_end.size()) + "\n};\n";

    const std::string type = "static const unsigned char ";
    const struct {
        const char* what;
        std::string header;
    } finished[] = {
        {"the type given, as in the manual page's example", type + head + entries_and_end},
        {"also the array size fixed and the trailing comma dropped, as the note asks",
         type + "FUJI_table [" + std::to_string(point_count) + "][2]= {\n" + last_comma_dropped},
    };
    write_file("main.c", "#include <stdio.h>\n"
                         "#include \"fuji.h\"\n"
                         "int main(void)\n"
                         "{\n"
                         "    size_t i;\n"
                         "    for (i = 0; i < sizeof FUJI_table / sizeof FUJI_table[0]; ++i)\n"
                         "        printf(\"%d %d\\n\", FUJI_table[i][0], FUJI_table[i][1]);\n"
                         "    return 0;\n"
                         "}\n");
    for (const auto& f : finished) {
        SCOPED_TRACE(f.what);
        write_file("fuji.h", f.header);
        ASSERT_EQ(shell_status("cc -std=c89 -pedantic-errors -Wall -o points main.c"), 0);
        ASSERT_EQ(shell_status("./points > points.out"), 0);
        EXPECT_EQ(first_difference(read_file("points.out"), points), "");
    }
}
#endif

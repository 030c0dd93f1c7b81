// bmptable-finish, run as a user would on tables bmptable wrote: the bytes
// the page has always given, the files compiled by a strict C89 compiler and
// their entries read back from the compiled program, and the refusal of
// every file that is not bmptable's table.
#include <gtest/gtest.h>

#include <iconv.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/program_run.h"
#include "table/format.h"

namespace fs = std::filesystem;

namespace {

struct Finished {
    int status;
    std::string errors;
};

class Finish : public EndToEnd {
protected:
    static Finished finish(const std::string& arguments)
    {
        const int status = shell_status("\"" FINISH_PATH "\" " + arguments + " 2> finish.err");
        return {status, read_file("finish.err")};
    }

    // Runs bmptable on bitmap as BASE.BMP; gives its BASE.C.
    static std::string table_of(const std::string& base, const TestBitmap& bitmap)
    {
        write_file(base + ".BMP", bitmap.bytes());
        EXPECT_EQ(shell_status("\"" BMPTABLE_PATH "\" " + quoted(base) + " > console.out"), 0);
        return read_file(base + ".C");
    }
};

// The entries of a table as y * 256 + x, in file order: those a model of
// bmptable's scan gives for the bitmap's pixels.
std::vector<int> model_entries(const TestBitmap& bitmap)
{
    std::vector<int> entries;
    for (const auto& [x, y] : table_entries(expected_entries(bitmap.pixels)))
        entries.push_back(y * 256 + x);
    return entries;
}

// Compiles the finished file with a strict C89 compiler into a program that
// prints the count and each entry as y * 256 + x, runs it and gives what it
// printed; with a header, the table is a file of its own, linked in.
std::vector<int> compiled_entries(const std::string& name, const std::string& source, const std::string& header)
{
    const std::string cc = "cc -std=c89 -pedantic-errors -Wall -Werror ";
    const std::string include = header.empty() ? "#include \"" + source + "\"\n" : "#include \"" + header + "\"\n";
    write_file("main.c", "#include <stdio.h>\n" + include + "int main(void) { int i; printf(\"%d\\n\", (int)" + name +
                             "_count); for (i = 0; i < " + name + "_count; ++i) printf(\"%d\\n\", " + name +
                             "[i][1] * 256 + " + name + "[i][0]); return 0; }\n");
    const std::string sources = header.empty() ? "main.c" : "main.c " + quoted(source);
    EXPECT_EQ(shell_status(cc + "-c " + quoted(source) + " -o alone.o 2> cc.err"), 0) << read_file("cc.err");
    EXPECT_EQ(shell_status(cc + "-o main " + sources + " 2> cc.err"), 0) << read_file("cc.err");
    EXPECT_EQ(read_file("cc.err"), "");
    EXPECT_EQ(shell_status("./main > main.out"), 0);
    std::vector<int> printed;
    std::istringstream numbers(read_file("main.out"));
    for (int number = 0; numbers >> number;)
        printed.push_back(number);
    return printed;
}

// What the page's BASE_table.c has always held for these tables, byte for
// byte (tests/finish/expected/), and what bmptable-finish says of the name.
TEST_F(Finish, GivesThePagesBytes)
{
    struct Case {
        std::string base;
        std::string entries;
        std::string expected;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"EXAMPLE", example_entries, "EXAMPLE", ""},
        {"1up", example_entries, "1up",
         "the table's name 1up_table is no C identifier (it begins with a digit): "
         "the array is called bmp_1up_table"},
        {"NONE", "", "NONE", ""},
        {"v4 header", example_entries, "v4-header",
         "the table's name v4 header_table is no C identifier (it holds "
         "a space): the array is called v4_header_table"},
        {"富士", example_entries, "kanji",
         "the table's name 富士_table is no C identifier (it holds characters "
         "other than the letters A to Z, the digits and \"_\"): the array is "
         "called bmp____table"},
        {"_x", example_entries, "underscore",
         "the table's name _x_table is no C identifier (it begins with \"_\", "
         "a name C keeps for itself): the array is called bmp__x_table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        write_file("TABLE.C", table_file(c.base, c.entries));
        const std::string output = c.base + "_table.c";
        const Finished finished = finish("TABLE.C " + quoted(output));
        EXPECT_EQ(finished.status, 0);
        EXPECT_EQ(finished.errors, c.said.empty() ? "" : "bmptable-finish: TABLE.C: " + c.said + "\n");
        EXPECT_EQ(read_file(output), read_file(SOURCE_PATH "/tests/finish/expected/" + c.expected + "_table.c"));
        // Standard output gives the same bytes, and --quiet says nothing.
        EXPECT_EQ(finish("--quiet - - < TABLE.C > out.c").status, 0);
        EXPECT_EQ(read_file("out.c"), read_file(output));
        EXPECT_EQ(read_file("finish.err"), "");
    }
}

// A name in Shift-JIS, as bmptable.exe writes it on a Japanese Windows, is
// taken a character at a time: the second bytes of 富士山, "x", "m" and "R",
// are no letters of the name, and the file's comment stays UTF-8.
TEST_F(Finish, TakesAShiftJisNameACharacterAtATime)
{
    const std::string fujisan = "\x95\x78\x8e\x6d\x8e\x52";
    write_file("TABLE.C", table_file(fujisan, example_entries));
    const Finished finished = finish("TABLE.C out.c");
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.errors, "bmptable-finish: TABLE.C: the table's name " + fujisan +
                                   "_table is no C identifier (it holds characters other than the letters A to Z, "
                                   "the digits and \"_\"): the array is called bmp_____table\n");
    const std::string finished_file = read_file("out.c");
    EXPECT_EQ(finished_file.substr(0, finished_file.find('\n')),
              "/* out.c: the table bmptable made from ___.BMP, ready to compile. */");
    EXPECT_NE(finished_file.find("static const unsigned char bmp_____table["), std::string::npos);
}

// For a name that is no identifier, an empty table and every pixel of index
// 0, the finished file compiles as C89 without a warning, alone and with its
// header, and holds bmptable's entries in bmptable's order.
TEST_F(Finish, CompilesAsC89WithTheEntries)
{
    SKIP_UNLESS_INSTALLED(tools::c_compiler);
    TestBitmap every;
    every.pixels = std::string(8192, '\0');
    const std::vector<std::pair<std::string, TestBitmap>> bitmaps = {
        {"1up", example_bitmap()}, {"EMPTY", TestBitmap{}}, {"EVERY", every}};
    for (const auto& [base, bitmap] : bitmaps) {
        SCOPED_TRACE(base);
        table_of(base, bitmap);
        std::vector<int> expected = model_entries(bitmap);
        expected.insert(expected.begin(), static_cast<int>(expected.size()));
        const std::string name = base == "1up" ? "bmp_1up_table" : base + "_table";
        ASSERT_EQ(finish("-q " + base + ".C table.c").status, 0);
        EXPECT_EQ(compiled_entries(name, "table.c", ""), expected);
        ASSERT_EQ(finish("--header=table.h --name=pic " + base + ".C table.c").status, 0);
        EXPECT_EQ(compiled_entries("pic", "table.c", "table.h"), expected);
    }
}

// Anything but a whole table as bmptable writes it is refused with status
// 2, and nothing is written: an earlier output stays as it was.
TEST_F(Finish, RefusesWhatIsNotBmptablesTable)
{
    const std::string whole = table_file("PIC", example_entries);
    struct Case {
        std::string what;
        std::string bytes;
        std::string said;
    };
    const std::string not_bmptables = "TABLE.C: is not a table bmptable wrote: ";
    const std::string bad_entry = ": not an entry as bmptable writes it there, nor the closing line };";
    const std::vector<Case> cases = {
        {"empty", "", "TABLE.C: is empty: bmptable writes no table for a compressed bitmap"},
        {"a C file", "int x;\n", not_bmptables + "it does not begin with bmptable's note and CR LF"},
        {"LF line ends", std::string(table_format::note) + "PIC_table [][2]= {\n};\n",
         not_bmptables + "it does not begin with bmptable's note and CR LF"},
        {"no head", dos_text(table_note) + "PIC_table[] = {\r\n};\r\n",
         not_bmptables + "no head line BASE_table [][2]= { after the note"},
        {"ends early", whole.substr(0, whole.size() - 4),
         "TABLE.C: the table ends without its closing line: bmptable stopped before the end of the bitmap"},
        {"a line cut", whole.substr(0, whole.size() - 8), "TABLE.C:6" + bad_entry},
        {"padded as no column 7 is", table_file("PIC", "{ 15,  9},\n"), "TABLE.C:4" + bad_entry},
        {"unpadded", table_file("PIC", "{0,255},\n"), "TABLE.C:4" + bad_entry},
        {"out of order", table_file("PIC", "{ 14,  9},\n{  0,255},\n"), "TABLE.C:5" + bad_entry},
        {"twice", table_file("PIC", "{ 14,  9},\n{ 14,  9},\n"), "TABLE.C:5" + bad_entry},
        {"past 255", table_file("PIC", "{256,  9},\n"), "TABLE.C:4" + bad_entry},
        {"an empty line", table_file("PIC", "\n{ 14,  9},\n"), "TABLE.C:4" + bad_entry},
        {"after the end", whole + "\r\n", "TABLE.C:8: follows the table's closing line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("TABLE.C", c.bytes);
        write_file("out.c", "earlier");
        const Finished finished = finish("--header=out.h TABLE.C out.c");
        EXPECT_EQ(finished.status, 2);
        EXPECT_EQ(finished.errors, "bmptable-finish: " + c.said + "\n");
        EXPECT_EQ(read_file("out.c"), "earlier");
        EXPECT_FALSE(fs::exists("out.h"));
    }
}

// Bad uses: each said with its reason, status 2, nothing written.
TEST_F(Finish, RefusesBadUse)
{
    write_file("PIC.C", table_file("PIC", example_entries));
    const std::string try_help = "Try 'bmptable-finish --help' for more information.\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--name=1x PIC.C out.c", "invalid name '1x': it begins with a digit, and the array's name must be a C "
                                  "identifier\n" +
                                      try_help},
        {"--name=int PIC.C out.c", "invalid name 'int': it is a keyword of C, and the array's name must be a C "
                                   "identifier\n" +
                                       try_help},
        {"PIC.C", "missing OUTPUT after TABLE\n" + try_help},
        {"PIC.C out.c more", "extra operand 'more'\n" + try_help},
        {"PIC.C PIC.C", "PIC.C: is TABLE itself; give another name\n"},
        {"MISSING.C out.c", "MISSING.C: No such file or directory\n"},
    };
    for (const auto& [arguments, said] : cases) {
        SCOPED_TRACE(arguments);
        const Finished finished = finish(arguments);
        EXPECT_EQ(finished.status, 2);
        EXPECT_EQ(finished.errors, "bmptable-finish: " + said);
        EXPECT_FALSE(fs::exists("out.c"));
    }
    EXPECT_EQ(read_file("PIC.C"), table_file("PIC", example_entries));
    EXPECT_EQ(finish("--help > out.txt").status, 0);
    EXPECT_EQ(read_file("out.txt").rfind("Usage: bmptable-finish [OPTION]... TABLE OUTPUT\n", 0), 0u);
    EXPECT_EQ(finish("--version > out.txt").status, 0);
    EXPECT_EQ(read_file("out.txt").rfind("bmptable-finish (bmptable) ", 0), 0u);
    EXPECT_EQ(finish("--version > /dev/full").status, 1);
}

// The note of the finished file, in UTF-8, is the note of the table.
TEST(FinishNote, IsTheTablesNoteInUtf8)
{
    iconv_t to_utf8 = iconv_open("UTF-8", "CP932");
    ASSERT_NE(to_utf8, reinterpret_cast<iconv_t>(-1));
    std::string note(table_format::note.substr(0, table_format::note.size() - 2));
    std::string converted(note.size() * 3, '\0');
    char* in = note.data();
    char* out = converted.data();
    std::size_t in_left = note.size();
    std::size_t out_left = converted.size();
    EXPECT_NE(iconv(to_utf8, &in, &in_left, &out, &out_left), static_cast<std::size_t>(-1));
    iconv_close(to_utf8);
    converted.resize(converted.size() - out_left);
    EXPECT_EQ(converted, table_format::note_utf8);
    EXPECT_EQ(table_note, "配列サイズと末尾のカンマは手動で修正してください。\n\n");
}

} // namespace

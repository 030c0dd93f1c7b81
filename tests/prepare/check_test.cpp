// bmptable-prepare --check, run as a user would: its verdict, the warnings it
// quotes and the entries it counts must be what bmptable then does with the
// same file, on bitmaps built here and on every file of a public BMP suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

// bmptable's messages, each a line, readable; --check quotes them in UTF-8.
const std::array<std::string, 5> bmptable_messages = {message::size_warning, message::monochrome_warning,
                                                      message::compression_warning, message::offset_warning,
                                                      message::end_of_file};

// The two streams are kept apart so that a test can require silence on one and look for text in
// the other.
struct Checked {
    int status;
    std::string out;
    std::string errors;
};

// The helpers pass results through files with fixed relative names, such as check.out and RUN.C,
// which the next call overwrites. Their contents are therefore read into strings before anything
// else is run.
class Check : public EndToEnd {
protected:
    // The options are pasted in straight after the quoted file name, so they must bring their own
    // leading space, as " --preview" does.
    static Checked check(const std::string& file, const std::string& options = "")
    {
        const int status =
            shell_status("\"" PREPARE_PATH "\" --check " + quoted(file) + options + " > check.out 2> check.err");
        return {status, read_file("check.out"), read_file("check.err")};
    }

    // Checks the file, runs bmptable on the same bytes, and expects the two
    // to agree; gives what --check said.
    static Checked check_against_bmptable(const std::string& file)
    {
        const Checked checked = check(file);
        // The copy is made after --check has seen the file under its own name, because the
        // messages quote that name. bmptable then reads the bytes as RUN, whatever extension or
        // folder the original had.
        write_file("RUN.BMP", read_file(file));
        // A failed run leaves the table file of the run before.
        std::filesystem::remove("RUN.C");
        const int status = shell_status("\"" BMPTABLE_PATH "\" RUN > console.out");
        const std::string console = read_file("console.out");
        const std::string table = read_file("RUN.C");

        // Comparing two truth values makes this work both ways: verdict 2 demands status 255, and
        // status 255 demands verdict 2. Verdicts 0 and 1 both require some other status.
        EXPECT_EQ(checked.status == 2, status == 255) << checked.out << "bmptable status " << status;
        EXPECT_TRUE(checked.status >= 0 && checked.status <= 2) << checked.status;
        // A message has to appear in both outputs or in neither. The console text is in bmptable's
        // own encoding, so the message goes through dos_text before it is searched for there.
        for (const std::string& message : bmptable_messages)
            EXPECT_EQ(checked.out.find(message) != std::string::npos,
                      console.find(dos_text(message)) != std::string::npos)
                << message << checked.out;
        // Verdict 0 promises a run without warnings. This looks for a byte pair in the raw console
        // output, so it can also catch a warning that is not among the messages listed above.
        if (checked.status == 0) {
            EXPECT_EQ(console.find("\x81\x49"), std::string::npos) << "a warning: " << console;
        }

        // said_entries gives -1 when it finds no count, and a table's size is never negative, so
        // an explanation that omits the count fails here too.
        EXPECT_EQ(said_entries(checked.out), static_cast<long>(table_entries(table).size())) << checked.out;
        return checked;
    }

    // The number of entries --check says bmptable writes.
    static long said_entries(const std::string& out)
    {
        // Zero entries are announced in words without a digit, which the pattern below would not
        // match.
        if (out.find("bmptable writes no entry.") != std::string::npos)
            return 0;
        std::smatch match;
        // Group 2 is the number with its thousands separators; group 1 is the optional phrase.
        // Stopping at "entr" accepts both "entry" and "entries".
        const std::regex said("bmptable writes (a complete table of )?([0-9,]+) entr");
        if (!std::regex_search(out, match, said))
            return -1;
        // stol stops at the first character that is not a digit, so "8,254" would be read as 8 if
        // the commas stayed in.
        std::string digits = match[2];
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        return std::stol(digits);
    }
};

// The two colours take 4 bytes each from byte 54, after headers of 14 and 40 bytes. The new table
// must be 8 bytes long too, or the pixel rows would shift. Callers build it with an explicit
// length because a plain literal would end at its first zero byte.
std::string with_colours(std::string bitmap, std::string_view colour_table)
{
    bitmap.replace(54, 8, colour_table);
    return bitmap;
}

// An empty list in says leaves just the verdict, the silent error stream and the agreement with
// bmptable to be tested.
struct CheckCase {
    const char* name;
    std::string file;
    std::string bytes;
    int verdict;
    // Things the explanation must say.
    std::vector<std::string> says;
};

} // namespace

TEST_F(Check, VerdictAndCountAgreeWithBmptable)
{
    const std::string example = example_bitmap().bytes();
    TestBitmap early = example_bitmap();
    // With 62 bytes in front of the rows, 100 bytes of pixels make the file end at byte 162, the
    // figure the "early end" case expects.
    early.pixels.resize(100);
    // Some numbers follow from the layout: 62 bytes of headers and colours plus 256 rows of 32
    // bytes make 8,254. Rows at 130 leave 130 - 62 = 68 extra bytes before them. The height
    // 0xFFFFFF00 is -256 as a signed 32-bit number, which marks a bitmap stored from the top down.
    const std::vector<CheckCase> cases = {
        {"exact", "FUJI.BMP", example, 0,
         {"FUJI.BMP: a Windows bitmap, 256 x 256 pixels, 1 bit per pixel, uncompressed, 8,254 bytes.\n",
          "and prints no warning.", "Colour index 0 is #000000 (black, dark): the table lists the dark pixels",
          "a complete table of 3 entries.", "Run:\n  bmptable FUJI\n"}},
        {"exact, named as bmptable cannot open it", "fuji.bmp", example, 0,
         {"  cp fuji.bmp fuji.BMP && bmptable fuji\n"}},
        {"white first", "FUJI.BMP", with_colours(example, std::string("\xff\xff\xff\0\0\0\0\0", 8)), 1,
         {"#FFFFFF (white, light): the table lists the light pixels",
          "  bmptable-prepare FUJI.BMP FUJI2 && bmptable FUJI2\n"}},
        // The grey either side of the threshold bmptable-prepare uses for ink.
        {"dark grey first", "FUJI.BMP", with_colours(example, std::string("\x7f\x7f\x7f\0\xff\xff\xff\0", 8)), 0,
         {"#7F7F7F (dark)"}},
        {"light grey first", "FUJI.BMP", with_colours(example, std::string("\x80\x80\x80\0\0\0\0\0", 8)), 1,
         {"#808080 (light)"}},
        {"rows at 130", "FUJI.BMP", TestBitmap{.data_offset = 130}.bytes(), 1,
         {"bmptable reads its offset of the pixel rows as 130.", "the 68 bytes before them"}},
        {"255 wide", "FUJI.BMP", TestBitmap{.width = 255}.bytes(), 1, {"width and height as 255 x 256."}},
        {"top-down", "FUJI.BMP", TestBitmap{.height = 0xFFFFFF00}.bytes(), 1, {"the picture upside down"}},
        {"4-bit", "FUJI.BMP", TestBitmap{.bit_count = 4}.bytes(), 1, {"bits per pixel as 4."}},
        {"compressed", "FUJI.BMP", TestBitmap{.compression = 1}.bytes(), 2,
         {"compression code as 1.", "writes no table, leaves an earlier table file as it was", "bmptable fails on this file, with status 255.\n"}},
        {"early end", "FUJI.BMP", early.bytes(), 2,
         {"The file ends at byte 162,", "it writes no table", "bmptable writes no entry."}},
        {"one byte short", "FUJI.BMP", example.substr(0, 8253), 2, {"The file ends at byte 8,253,"}},
        {"bytes after the rows", "FUJI.BMP", example + "more", 0, {"8,258 bytes.", "a complete table of 3 entries."}},
        {"headers only", "FUJI.BMP", example.substr(0, 30), 2, {}},
        {"empty", "FUJI.BMP", "", 2, {"FUJI.BMP: an empty file.\n", "there is no picture in it"}},
        {"web page", "FUJI.BMP", "<!DOCTYPE html>\n<html><head><title>Fuji</title></head><body></body></html>\n", 2,
         {"an HTML page, not a Windows bitmap", "Save the picture itself"}},
        {"unknown", "FUJI.BMP", std::string(9000, 'x'), 2,
         {"not a Windows bitmap (it does not start with \"BM\")", "If it is a picture, save it as a PNG"}},
    };
    for (const CheckCase& test : cases) {
        SCOPED_TRACE(test.name);
        std::error_code ignored;
        // The "white first" case expects the advice to propose the name FUJI2, so a case starts
        // without such a file. The error_code overload keeps a failed removal from throwing.
        fs::remove("FUJI2.BMP", ignored);
        write_file(test.file, test.bytes);
        const Checked checked = check_against_bmptable(test.file);
        EXPECT_EQ(checked.status, test.verdict) << checked.out;
        EXPECT_EQ(checked.errors, "");
        // Compared as one line, wherever the lines are wrapped.
        const auto unwrapped = [](const std::string& text) {
            // Both sides go through this, so a line break or an indent in an expected text counts
            // as one space. It still has to be matched by some whitespace in the output.
            return std::regex_replace(text, std::regex("\\s+"), " ");
        };
        for (const std::string& said : test.says)
            EXPECT_NE(unwrapped(checked.out).find(unwrapped(said)), std::string::npos)
                << "no \"" << said << "\" in\n" << checked.out;
        // The cases share a directory. A FUJI.BMP left behind would still be there when the
        // lower-case fuji.bmp is checked.
        fs::remove(test.file);
    }
}

TEST_F(Check, PicturesAreNamedAndTheirPreparedBitmapPasses)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick) << "; it makes the pictures";
    const std::vector<std::pair<std::string, std::string>> pictures = {
        {"drawing.png", "drawing.png: a PNG picture, not a Windows bitmap"},
        {"drawing.tif", "drawing.tif: a TIFF picture, not a Windows bitmap"},
        {"drawing.webp", "drawing.webp: a WebP picture, not a Windows bitmap"},
        {"drawing.xpm", "drawing.xpm: an XPM picture, not a Windows bitmap"},
    };
    for (const auto& [name, said] : pictures) {
        SCOPED_TRACE(name);
        // Both corners of the rectangle are drawn, so it is 20 - 8 + 1 = 13 pixels on a side.
        // Those 169 black pixels are the entry count expected at the end of the test.
        ASSERT_EQ(shell_status("convert -size 64x64 xc:white -fill black -draw 'rectangle 8,8 20,20' " + name), 0);
        const Checked checked = check_against_bmptable(name);
        EXPECT_NE(checked.out.find(said), std::string::npos) << checked.out;
        EXPECT_NE(checked.status, 0);
        // The command it gives for each works as given.
        const std::string stem = fs::path(name).stem().string();
        const std::string command = "bmptable-prepare " + name + " " + stem + " && bmptable " + stem;
        EXPECT_NE(checked.out.find("  " + command + "\n"), std::string::npos) << checked.out;
        // This is the advised command with the built programs in place of the bare names. Because
        // of &&, status 0 means that the preparation and bmptable both succeeded.
        EXPECT_EQ(shell_status("\"" PREPARE_PATH "\" --quiet " + name + " " + stem + " && " +
                               bmptable_command(stem) + " > /dev/null"),
                  0);
        // The four pictures share the stem "drawing", so the results must go before the next one
        // is checked. The pictures themselves stay, and drawing.png is used again after the loop.
        fs::remove(stem + ".BMP");
        fs::remove(stem + ".C");
    }

    // The command it gives makes a bitmap that passes.
    ASSERT_EQ(shell_status("\"" PREPARE_PATH "\" --quiet drawing.png drawing"), 0);
    const Checked prepared = check_against_bmptable("drawing.BMP");
    EXPECT_EQ(prepared.status, 0) << prepared.out;
    EXPECT_NE(prepared.out.find("a complete table of 169 entries."), std::string::npos) << prepared.out;
}

// This calls check directly, since check_against_bmptable would try to copy the bytes of a file
// called FUJI, which does not exist.
TEST_F(Check, TakesABaseNameWhenThereIsNoSuchFile)
{
    write_file("FUJI.BMP", example_bitmap().bytes());
    const Checked checked = check("FUJI");
    EXPECT_EQ(checked.status, 0);
    EXPECT_TRUE(checked.out.starts_with("There is no FUJI; FUJI.BMP is the bitmap that bmptable FUJI reads.\n"))
        << checked.out;
}

// The last case shows a limit of the base name rule: folder.BMP exists but is a directory, so
// asking for "folder" reports the name as typed, as missing.
TEST_F(Check, RefusesWhatCannotBeRead)
{
    fs::create_directory("folder.BMP");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing.BMP", "bmptable-prepare: missing.BMP: No such file or directory\n"},
        {"missing", "bmptable-prepare: missing: No such file or directory\n"},
        {"folder.BMP", "bmptable-prepare: folder.BMP: Is a directory\n"},
        {"folder", "bmptable-prepare: folder: No such file or directory\n"},
    };
    for (const auto& [name, error] : cases) {
        SCOPED_TRACE(name);
        const Checked checked = check(name);
        EXPECT_EQ(checked.status, 2);
        EXPECT_EQ(checked.out, "");
        EXPECT_EQ(checked.errors, error);
    }
}

// The preview, against a model that marks, for each pixel of index 0, its
// quarter of a character cell of 4 x 8 pixels.
TEST_F(Check, PreviewShowsThePixelsOfTheTable)
{
    // A fixed seed makes the generator give the same numbers in each run, so a failure can be
    // repeated. Three corners are set by hand because random points could miss the edges.
    std::mt19937 random(17);
    TestBitmap bitmap = TestBitmap{}.select(0, 0).select(255, 255).select(255, 0);
    for (int i = 0; i < 400; ++i)
        bitmap.select(static_cast<int>(random() % 256), static_cast<int>(random() % 256));
    TestBitmap early = bitmap;
    // The rows take 32 bytes each, so this keeps 200 whole rows and 5 bytes, or 40 pixels, of the
    // next. The preview then has to stop in the middle of a row.
    early.pixels.resize(32 * 200 + 5);

    for (const TestBitmap& test : {bitmap, early}) {
        write_file("FUJI.BMP", test.bytes());
        const Checked checked = check("FUJI.BMP", " --preview");
        const FramedPreview preview = framed_preview(checked.out);
        EXPECT_EQ(preview.frame_lines, 2u) << checked.out;
        EXPECT_EQ(first_difference(preview.drawn, preview_model(test.pixels)), "") << checked.out;
    }
}

TEST_F(Check, EveryFileOfTheSuiteAgreesWithBmptable)
{
    const fs::path suite = BMPSUITE_PATH;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(suite))
        if (entry.is_regular_file() && entry.path().extension() == ".bmp")
            files.push_back(entry.path());
    // Directory iteration has no specified order; sorting keeps the sequence of failures the same
    // between runs.
    std::sort(files.begin(), files.end());
    // Without this, a wrong path to an empty folder would let the loop below pass without checking
    // a file.
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        const Checked checked = check_against_bmptable(path.string());
        // None of them is a 256 x 256 1-bit bitmap.
        EXPECT_NE(checked.status, 0) << checked.out;
    }
}

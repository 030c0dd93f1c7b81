// Runs each way of making a bitmap that the manual page gives,
// with the real tool, on drawings whose ink pixels are known, and converts
// the result as a user would: the table must list exactly the ink pixels.
// A recipe whose tool is missing is skipped, with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/fixtures.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

using Pixel = std::pair<int, int>;
using Colour = std::array<std::uint8_t, 4>; // red, green, blue, alpha

constexpr int side = 256;

// The ink of every drawing: a triangle along the left edge, widening
// downwards, and one pixel in the top right corner. Neither a flip nor a
// shift of the rows or columns leaves it as it is. (x, y) with y counting
// down from the top, as the table labels rows of a bottom-up bitmap.
bool is_ink(int x, int y)
{
    return x <= y / 2 || (x == side - 1 && y == 0);
}

// Every ink pixel of a drawing.
std::set<Pixel> ink_pixels()
{
    std::set<Pixel> pixels;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (is_ink(x, y))
                pixels.insert({x, y});
    return pixels;
}

struct Drawing {
    const char* name;
    Colour ink;
    Colour paper;
};

const Drawing drawings[] = {
    {"black on white", {0, 0, 0, 255}, {255, 255, 255, 255}},
    // The colours for which ImageMagick's -monochrome puts the paper at
    // index 0.
    {"dark red on light yellow", {160, 30, 30, 255}, {255, 240, 150, 255}},
    // Paper that is transparent black, as paint programs save it.
    {"black on transparent", {0, 0, 0, 255}, {0, 0, 0, 0}},
};

// The CRC-32 that PNG chunks end with.
std::uint32_t crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Appends value in four bytes, the highest first.
void put_u32_big_endian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>(value >> shift & 0xFF);
}

// Appends a PNG chunk: its size, type, data and CRC.
void put_chunk(std::string& png, const std::string& type, const std::string& data)
{
    put_u32_big_endian(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    png += typed;
    put_u32_big_endian(png, crc32(typed));
}

// The drawing as an 8-bit RGBA PNG, its pixel data in stored (uncompressed)
// deflate blocks.
std::string png_of(const Drawing& drawing)
{
    std::string raw;
    for (int y = 0; y < side; ++y) {
        raw += '\0'; // no filter
        for (int x = 0; x < side; ++x)
            for (const std::uint8_t sample : is_ink(x, y) ? drawing.ink : drawing.paper)
                raw += static_cast<char>(sample);
    }
    std::string zlib = "\x78\x01";
    constexpr std::size_t block_limit = 65535;
    for (std::size_t at = 0; at < raw.size(); at += block_limit) {
        const std::size_t size = std::min(block_limit, raw.size() - at);
        zlib += static_cast<char>(at + size == raw.size() ? 1 : 0);
        for (const std::size_t value : {size, ~size})
            zlib += {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF)};
        zlib += raw.substr(at, size);
    }
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_u32_big_endian(zlib, b << 16 | a);

    std::string header;
    put_u32_big_endian(header, side);
    put_u32_big_endian(header, side);
    header += {8, 6, 0, 0, 0}; // 8 bits a sample, RGBA, deflate, no filter choice, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", zlib);
    put_chunk(png, "IEND", "");
    return png;
}

// A recipe reads drawing.png and writes PIC.BMP. Written as the documents
// give it, which may break its lines elsewhere (a line that ends in a
// backslash goes on in the next).
struct Recipe {
    const char* name;
    const Tool* tool;
    std::string command;
    bool reads_transparency;
};

const Recipe recipes[] = {
    {"ImageMagick", &tools::imagemagick,
     "convert drawing.png -background white -alpha remove -alpha off -resize '256x256!' \\\n"
     "  -colorspace Gray -threshold 50% +dither -remap pattern:gray50 BMP3:PIC.BMP",
     true},
    {"netpbm", &tools::netpbm,
     "anytopnm drawing.png | pamscale -xsize 256 -ysize 256 | ppmtopgm | \\\n"
     "  pgmtopbm -threshold | ppmtobmp > PIC.BMP",
     false},
    {"netpbm_from_PNG", &tools::netpbm,
     "pngtopnm -mix -background=white drawing.png | pamscale -xsize 256 -ysize 256 | \\\n"
     "  ppmtopgm | pgmtopbm -threshold | ppmtobmp > PIC.BMP",
     true},
    {"Pillow", &tools::pillow,
     "python3 - <<'EOF'\n"
     "from PIL import Image\n"
     "drawing = Image.open('drawing.png').convert('RGBA')\n"
     "page = Image.new('RGBA', drawing.size, 'white')\n"
     "page.alpha_composite(drawing)\n"
     "page = page.resize((256, 256)).convert('L')\n"
     "page.convert('1', dither=Image.Dither.NONE).save('PIC.BMP')\n"
     "EOF",
     true},
};

// Shows a bitmap's data offset, then the blue, green and red of index 0.
const std::string offset_and_index_0_check = "od -An -tu4 -j10 -N4 PIC.BMP; od -An -tx1 -j54 -N3 PIC.BMP";

// The Python the documents' "python3" stands for: the first one on the PATH
// if it has Pillow, else Debian's own, which python3-pil serves; empty when
// neither has it.
std::string python_with_pillow()
{
    for (const std::string python : {"python3", "/usr/bin/python3"})
        if (shell_status(python + " -c 'import PIL' 2>/dev/null") == 0)
            return python;
    return {};
}

// The recipe as the shell here runs it: "python3" made the Python with
// Pillow; an empty Python (none has Pillow) leaves a command that fails.
std::string runnable(const Recipe& recipe)
{
    if (recipe.tool == &tools::pillow)
        return python_with_pillow() + recipe.command.substr(std::string("python3").size());
    return recipe.command;
}

// The words of text, one space between each.
std::string words_of(const std::string& text)
{
    std::istringstream in(text);
    std::string word;
    std::string words;
    while (in >> word)
        words += (words.empty() ? "" : " ") + word;
    return words;
}

// Runs the recipe's command on the drawing, as drawing.png, in the current
// folder; gives its status, and when that is not 0 adds what the command
// said on its error stream to the test's failures.
int make_bitmap(const Recipe& recipe, const Drawing& drawing, const std::string& command)
{
    write_file("drawing.png", png_of(drawing));
    fs::remove("PIC.BMP");
    const int status = shell_status("{\n" + command + "\n} 2> recipe.err");
    if (status != 0)
        ADD_FAILURE() << recipe.name << " said: " << read_file("recipe.err");
    return status;
}

void PrintTo(const Recipe& recipe, std::ostream* out)
{
    *out << recipe.name;
}

class RecipeTest : public EndToEnd, public testing::WithParamInterface<Recipe> {};

TEST_P(RecipeTest, PutsTheInkAtIndex0AndTheRowsAtByte62)
{
    const Recipe& recipe = GetParam();
    SKIP_UNLESS_INSTALLED(*recipe.tool);
    for (const Drawing& drawing : drawings) {
        if (!recipe.reads_transparency && drawing.paper[3] != 255)
            continue;
        SCOPED_TRACE(drawing.name);
        ASSERT_EQ(make_bitmap(recipe, drawing, runnable(recipe)), 0);

        const int check = shell_status("{ " + offset_and_index_0_check + "; } > check.out");
        EXPECT_EQ(check, 0);
        EXPECT_EQ(words_of(read_file("check.out")), "62 00 00 00");

        const ProgramRun result = run("PIC");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.console, header_report("PIC.BMP"));
        const std::vector<Pixel> entries = table_entries(read_file("PIC.C"));
        EXPECT_EQ(std::set<Pixel>(entries.begin(), entries.end()), ink_pixels());
    }
}

INSTANTIATE_TEST_SUITE_P(Documented, RecipeTest, testing::ValuesIn(recipes),
                         [](const testing::TestParamInfo<Recipe>& info) { return std::string(info.param.name); });

// An OS/2 bitmap (12-byte header) from the first two recipes, changed as
// the documents say, with these recipes' colour table: black, then white.
struct OS2Variant {
    const char* name;
    const Recipe& recipe;
    std::string from;
    std::string to;
};

const OS2Variant os2_variants[] = {
    {"ImageMagick_BMP2", recipes[0], "BMP3:", "BMP2:"},
    {"ppmtobmp_os2", recipes[1], "ppmtobmp", "ppmtobmp -os2"},
};

void PrintTo(const OS2Variant& variant, std::ostream* out)
{
    *out << variant.name;
}

class OS2Test : public EndToEnd, public testing::WithParamInterface<OS2Variant> {};

// The header is read as nonsense and the white second colour makes the
// compression field nonzero, as the documents say.
TEST_P(OS2Test, IsRefusedAtTheCompressionCheck)
{
    const OS2Variant& variant = GetParam();
    SKIP_UNLESS_INSTALLED(*variant.recipe.tool);
    std::string command = variant.recipe.command;
    command.replace(command.find(variant.from), variant.from.size(), variant.to);
    ASSERT_EQ(make_bitmap(variant.recipe, drawings[0], command), 0);

    const ProgramRun result = run("PIC");
    EXPECT_EQ(result.status, 255);
    // The compression field ends in the first two pixel bytes of the bottom
    // row, all ink: 0x0000ffff.
    EXPECT_EQ(result.console,
              header_report("PIC.BMP", {.width = 16777472, .height = 65537, .bit_count = 65280, .compression = 65535}) +
                  dos_text(message::size_warning + message::monochrome_warning + message::compression_warning));
    EXPECT_EQ(read_file("PIC.C"), "");
}

INSTANTIATE_TEST_SUITE_P(Documented, OS2Test, testing::ValuesIn(os2_variants),
                         [](const testing::TestParamInfo<OS2Variant>& info) { return std::string(info.param.name); });

// The documents' command lines, as a shell reads them: the lines joined at a
// backslash, each run of blanks one space; the manual page's roff escapes
// read.
std::string as_read(std::string text)
{
    for (const auto& [escape, character] : {std::pair{"\\-", "-"}, {"\\(aq", "'"}, {"\\e", "\\"}, {"\\(dq", "\""}}) {
        for (std::size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at + 1))
            text.replace(at, std::string(escape).size(), character);
    }
    text = std::regex_replace(text, std::regex("\\\\\n"), " ");
    return std::regex_replace(text, std::regex("[ \t]+"), " ");
}

TEST(RecipeDocuments, TheDocumentsGiveTheseRecipesAndTheCheck)
{
    const std::string text = as_read(read_file(fs::path(SOURCE_PATH) / "man/bmptable.1.in"));
    ASSERT_FALSE(text.empty());
    for (const Recipe& recipe : recipes)
        EXPECT_NE(text.find(as_read(recipe.command)), std::string::npos) << recipe.name;
    EXPECT_NE(text.find(offset_and_index_0_check), std::string::npos) << "the check";
}

} // namespace

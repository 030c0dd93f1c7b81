// bmptable-prepare's advice, run as a user would on a corpus of small
// pictures made by ImageMagick, each with the options a person wants for it
// written down: the default gives the picture, or the warning names those
// options in a command, and that command gives it. Then --trim, --opaque,
// --frame and --frames on the pictures they are for, and the mistakes a
// user makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;
    std::string errors;
    // The entries bmptable will write, from the report.
    long ink = -1;
};

Outcome prepare(const std::string& arguments)
{
    const int status = shell_status("\"" PREPARE_PATH "\" " + arguments + " 2> errors.out > output.out");
    Outcome r{status, read_file("errors.out")};
    std::smatch m;
    if (std::regex_search(r.errors, m, std::regex(": ([0-9]+) pixels of ink")))
        r.ink = std::stol(m[1]);
    return r;
}

void make(const std::string& convert_arguments)
{
    ASSERT_EQ(shell_status("convert " + convert_arguments), 0) << convert_arguments;
}

class PrepareAdvice : public EndToEnd {};

TEST_F(PrepareAdvice, EachPictureGetsItsOptionsByDefaultOrByTheCommandAWarningNames)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    struct Case {
        const char* what;
        const char* convert; // the picture's making, to picture.png
        const char* wanted;  // the options a person wants; "" for the default
        long low, high;      // the ink those options give, from the drawing
    };
    const Case cases[] = {
        // 256 x 171 of a gradient: dithered, about half of it ink.
        {"a photograph-like gradient with noise",
         "-size 300x200 gradient:black-white -attenuate 0.6 +noise Gaussian", "--dither", 17000, 27000},
        // A disc of radius 70 and a 161 x 31 bar, white on transparency.
        {"a white logo on transparency",
         "-size 200x200 xc:none -fill white -draw 'circle 100,100 100,30' -draw 'rectangle 20,150 180,180'",
         "--invert", 19000, 21000},
        // A yellow rounded square of 41 x 41, a light blue disc and a dark
        // centre on transparency: the whole square is the shape.
        {"a colour icon",
         "-size 48x48 xc:none -fill '#f0c020' -draw 'roundrectangle 4,4 44,44 8,8' -fill '#80d0ff' "
         "-draw 'circle 24,24 24,12' -fill '#202020' -draw 'rectangle 20,20 28,28'",
         "--threshold 78", 1600, 1700},
        // White disc of radius 40 and an 81 x 61 box on red.
        {"light on a coloured ground",
         "-size 240x120 xc:'#c03030' -fill white -draw 'circle 60,60 60,20' -draw 'rectangle 130,30 210,90'",
         "--invert", 9500, 10500},
        // A 2-pixel outline in a 210 x 220 part of an A4 page.
        {"a drawing on an A4 page",
         "-size 794x1123 xc:white -fill none -stroke black -strokewidth 2 "
         "-draw 'polyline 300,400 420,380 500,460 460,560 340,600 290,500 300,400'",
         "--trim", 600, 3000},
        // Grey 2-pixel lines on grey paper, scaled to a quarter.
        {"a grey scan with thin lines",
         "-size 1024x1024 xc:'#d8d8d8' -fill none -stroke '#606060' -strokewidth 2 -draw 'line 100,100 900,150' "
         "-draw 'line 100,300 900,800' -draw 'circle 512,600 512,400' -attenuate 0.3 +noise Gaussian "
         "-colorspace Gray",
         "--threshold 65", 450, 1500},
        // A shaded coin of radius 35.
        {"a small grey stamp",
         "-size 73x73 radial-gradient:'#eeeeee'-'#333333' \\( -size 73x73 xc:black -fill white "
         "-draw 'circle 36,36 36,1' \\) -alpha off -compose CopyOpacity -composite",
         "--dither", 800, 2500},
        // Anti-aliased 14-pixel strokes scaled to half: nothing is lost.
        {"anti-aliased thick strokes",
         "-size 512x512 xc:white -fill none -stroke black -strokewidth 14 -draw 'circle 256,256 256,60' "
         "-draw 'line 80,80 430,430'",
         "", 5500, 7000},
        {"black on white", "-size 200x150 xc:white -fill black -draw 'circle 100,75 100,20'", "", 9000, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make(std::string(c.convert) + " picture.png");
        fs::remove("BASE.BMP");
        const Outcome first = prepare("picture.png BASE");
        ASSERT_EQ(first.status, 0) << first.errors;
        const std::string wanted = c.wanted;
        if (wanted.empty()) {
            EXPECT_EQ(first.errors.find("warning"), std::string::npos) << first.errors;
            EXPECT_GE(first.ink, c.low);
            EXPECT_LE(first.ink, c.high);
            continue;
        }
        const std::string command = "bmptable-prepare --force " + wanted + " picture.png BASE";
        ASSERT_NE(first.errors.find(": " + command + "\n"), std::string::npos) << first.errors;
        const Outcome second = prepare(command.substr(std::string("bmptable-prepare ").size()));
        ASSERT_EQ(second.status, 0) << second.errors;
        EXPECT_EQ(second.errors.find("warning"), std::string::npos) << second.errors;
        EXPECT_GE(second.ink, c.low) << second.errors;
        EXPECT_LE(second.ink, c.high) << second.errors;
    }
}

TEST_F(PrepareAdvice, TrimAndOpaqueMakeTheShapeFillItsPlace)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    // A 100 x 50 black box at 300,400 of a white 800 x 1000 page.
    make("-size 800x1000 xc:white -fill black -draw 'rectangle 300,400 399,449' page.png");
    Outcome r = prepare("--trim --fit page.png PAGE");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("trimmed 800 x 1000 to 100 x 50\n"), std::string::npos) << r.errors;
    EXPECT_EQ(r.ink, 200 * 100);
    // A dark and a light box on transparency: all of both is the shape.
    make("-size 100x100 xc:none -fill '#101010' -draw 'rectangle 0,0 49,49' -fill '#f0f0f0' "
         "-draw 'rectangle 50,0 99,49' shape.png");
    EXPECT_EQ(prepare("--opaque shape.png SHAPE").ink, 100 * 50);
    // Trimmed first, then turned; the background changes nothing of a shape.
    r = prepare("--trim --rotate 90 page.png TURNED");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("trimmed 800 x 1000 to 100 x 50\nbmptable-prepare: rotated 90 degrees clockwise: 50 x 100\n"
                            "bmptable-prepare: unscaled,"),
              std::string::npos)
        << r.errors;
    EXPECT_EQ(r.ink, 100 * 50);
    // Nor does --invert, and the report does not claim it.
    for (const char* options : {"--opaque --background=black", "--opaque --invert"}) {
        SCOPED_TRACE(options);
        r = prepare(std::string(options) + " --force shape.png OTHER");
        EXPECT_NE(r.errors.find(": opaque pixels: 5000 pixels of ink"), std::string::npos) << r.errors;
        EXPECT_EQ(read_file("OTHER.BMP"), read_file("SHAPE.BMP"));
    }
    make("-size 10x10 xc:white opaque.png");
    r = prepare("--opaque opaque.png OPAQUE");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("has no transparent pixel"), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists("OPAQUE.BMP"));
}

// The command a warning gives keeps the user's turns, flips and stretches.
TEST_F(PrepareAdvice, TheAdvisedCommandKeepsTheTransforms)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    // A white disc and a bar on transparency, as in the corpus.
    make("-size 200x200 xc:none -fill white -draw 'circle 100,100 100,30' -draw 'rectangle 20,150 180,180' "
         "picture.png");
    const std::string transforms = "--rotate 90 --flip h --stretch-width";
    const Outcome first = prepare(transforms + " picture.png BASE");
    ASSERT_EQ(first.status, 0) << first.errors;
    const std::string command = "bmptable-prepare --force --invert " + transforms + " picture.png BASE";
    ASSERT_NE(first.errors.find(": " + command + "\n"), std::string::npos) << first.errors;
    const Outcome second = prepare(command.substr(std::string("bmptable-prepare ").size()));
    ASSERT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(second.errors.find("warning"), std::string::npos) << second.errors;
    EXPECT_NE(second.errors.find("rotated 90 degrees clockwise, flipped left to right: 200 x 200\n"), std::string::npos)
        << second.errors;
    EXPECT_NE(second.errors.find("stretched 200 x 200 to 256 x 200"), std::string::npos) << second.errors;
    EXPECT_GT(second.ink, first.ink * 10);
}

TEST_F(PrepareAdvice, FramesAreEachTheAnimationAtThatFrame)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    // Three frames over the first: 10 x 10, then 20 x 10 more, then 30 x 10
    // more, each left on the screen.
    make("-size 60x60 xc:white -fill black -draw 'rectangle 0,0 9,9' "
         "\\( -size 60x60 xc:none -fill black -draw 'rectangle 0,20 19,29' \\) "
         "\\( -size 60x60 xc:none -fill black -draw 'rectangle 0,40 29,49' \\) "
         "-set dispose none -loop 0 walk.gif");
    const long expected[] = {100, 300, 600};
    Outcome r = prepare("--frames walk.gif WALK");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("wrote 3 bitmaps: WALK01.BMP WALK02.BMP WALK03.BMP\n"), std::string::npos) << r.errors;
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        const Outcome one = prepare("--frame " + std::to_string(frame) + " walk.gif STEP" + std::to_string(frame));
        ASSERT_EQ(one.status, 0) << one.errors;
        EXPECT_EQ(one.ink, expected[frame - 1]);
        EXPECT_EQ(read_file("STEP" + std::to_string(frame) + ".BMP"),
                  read_file("WALK0" + std::to_string(frame) + ".BMP"));
    }
    // None is written when one is in the way.
    fs::remove("WALK02.BMP");
    fs::remove("WALK03.BMP");
    EXPECT_EQ(prepare("--frames walk.gif WALK").status, 1);
    EXPECT_FALSE(fs::exists("WALK02.BMP"));
    r = prepare("--frame 4 walk.gif LATE");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find("--frame can be 1 to 3"), std::string::npos) << r.errors;
    make("-size 10x10 xc:white still.png");
    EXPECT_EQ(prepare("--frame 2 still.png LATE").status, 2);
    EXPECT_FALSE(fs::exists("LATE.BMP"));
}

// A multi-page TIFF's pages and an animated WebP's frames, each with a box
// of 10, 20 and 30 rows of 10 pixels on white.
TEST_F(PrepareAdvice, TiffPagesAndWebpFramesAreFramesToo)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    SKIP_UNLESS_INSTALLED(tools::webp);
    for (int frame = 1; frame <= 3; ++frame)
        make("-size 40x40 xc:white -fill black -draw 'rectangle 0,0 9," + std::to_string(frame * 10 - 1) + "' page" +
             std::to_string(frame) + ".png");
    make("page1.png page2.png page3.png -compress Group4 pages.tif");
    ASSERT_EQ(shell_status("img2webp -lossless page1.png page2.png page3.png -o frames.webp > /dev/null"), 0);
    for (const std::string picture : {"pages.tif", "frames.webp"}) {
        SCOPED_TRACE(picture);
        const Outcome r = prepare("--frames " + picture + " F");
        ASSERT_EQ(r.status, 0) << r.errors;
        for (int frame = 1; frame <= 3; ++frame) {
            SCOPED_TRACE(frame);
            const Outcome one = prepare("--force --frame " + std::to_string(frame) + " " + picture + " ONE");
            ASSERT_EQ(one.status, 0) << one.errors;
            EXPECT_EQ(one.ink, 100 * frame);
            EXPECT_EQ(read_file("ONE.BMP"), read_file("F0" + std::to_string(frame) + ".BMP"));
        }
        const Outcome late = prepare("--frame 4 " + picture + " LATE");
        EXPECT_EQ(late.status, 2);
        EXPECT_NE(late.errors.find("--frame can be 1 to 3"), std::string::npos) << late.errors;
        for (int frame = 1; frame <= 3; ++frame)
            fs::remove("F0" + std::to_string(frame) + ".BMP");
    }
}

TEST_F(PrepareAdvice, TheMistakesOfAUserAreRefusedOrTold)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    make("-size 20x20 xc:white -fill black -draw 'rectangle 2,2 10,10' drawing.png");
    make("-size 20x20 xc:white blank.png");
    struct Case {
        const char* arguments;
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"drawing.png C.BMP", 2, "bmptable-prepare: give the base name without .BMP: C\n"},
        {"drawing.png dir/c.bmp", 2, "bmptable-prepare: give the base name without .BMP: dir/c\n"},
        {"--check drawing.png --invert", 2, "--invert is for preparing a picture"},
        {"--dither --check=drawing.png", 2, "--dither is for preparing a picture"},
        {"--rotate 90 --check=drawing.png", 2, "--rotate is for preparing a picture"},
        {"--frame 1 --frames drawing.png F", 2, "give one"},
        {"--frame 0 drawing.png F", 2, "invalid frame '0'"},
        {"drawing.png 1up", 0, "warning: the table's name, 1up_table, is no C identifier"},
        {"blank.png EMPTY", 0, "warning: no ink at all, so EMPTY.C will hold an empty table, which does not compile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome r = prepare(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.errors;
        EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
    }
    EXPECT_FALSE(fs::exists("C.BMP.BMP"));
}

TEST_F(PrepareAdvice, CheckGivesTheAdviceOfThePreparation)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    // A white disc on black: 89 % ink, the negative of its drawing.
    make("-size 256x256 xc:black -fill white -draw 'circle 128,128 128,174' -monochrome -type bilevel BMP3:NEG.BMP");
    const int status = shell_status("\"" PREPARE_PATH "\" --check NEG.BMP > check.out 2>&1");
    EXPECT_EQ(status, 1);
    const std::string text = read_file("check.out");
    EXPECT_EQ(text.find("Good"), std::string::npos) << text;
    EXPECT_NE(text.find("  bmptable-prepare --invert NEG.BMP NEG2 && bmptable NEG2\n"), std::string::npos) << text;
    // The drawing itself is good.
    make("NEG.BMP -negate -monochrome -type bilevel BMP3:POS.BMP");
    EXPECT_EQ(shell_status("\"" PREPARE_PATH "\" --check POS.BMP > check.out 2>&1"), 0) << read_file("check.out");
}

} // namespace

// The preparation core: pixels and options in, the bitmap's bytes and the
// report out, checked against the rules worked by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "decode/file_type.h"
#include "prepare/prepare.h"

namespace {

using prepare::Bitmap;
using prepare::Options;
using prepare::Placement;
using prepare::Report;
using prepare::Result;

struct Rgba {
    std::uint8_t r, g, b, a;
};
constexpr Rgba white{255, 255, 255, 255};
constexpr Rgba black{0, 0, 0, 255};

// A picture of one colour, with pixels changed by set().
struct TestPicture {
    std::uint32_t width;
    std::uint32_t height;
    // Four bytes a pixel in the order r, g, b, a, row after row from the top, with no padding
    // between rows.
    std::vector<std::uint8_t> bytes;

    // The product is taken in size_t so that it is not cut to 32 bits. The members are initialised
    // before the body runs, which matters because set() uses width and bytes.
    TestPicture(std::uint32_t w, std::uint32_t h, Rgba fill = white) : width(w), height(h), bytes(std::size_t{w} * h * 4)
    {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                set(x, y, fill);
    }
    // Returns the picture so that calls can be chained. Coordinates are not checked: an x equal to
    // the width would change the first pixel of the next row.
    TestPicture& set(std::uint32_t x, std::uint32_t y, Rgba c)
    {
        // In a picture 16 pixels wide, (15, 9) is pixel 9 * 16 + 15 = 159 and starts at byte 636,
        // the last 4 of the 640 bytes of a 16 x 10 picture.
        std::uint8_t* p = &bytes[(std::size_t{y} * width + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
        return *this;
    }
    // Passes a pointer into bytes, so the TestPicture has to live for as long as the pixels are
    // being read.
    prepare::Picture picture() const { return {width, height, bytes.data()}; }
};

// Whether the square's pixel (x, y), y from the top, is ink in the bitmap.
bool ink_at(const Bitmap& b, int x, int y)
{
    // The rows start at byte 62, take 32 bytes each and are stored from the bottom up. For (15, 9)
    // this is 62 + 246 * 32 + 1 = byte 7,935, and the pixel is its lowest bit, 0x80 >> 7.
    const std::uint8_t byte = b[62 + static_cast<std::size_t>(255 - y) * 32 + static_cast<std::size_t>(x / 8)];
    // A clear bit is colour index 0, which is black, so ink is a zero and paper a one.
    return (byte & (0x80 >> (x % 8))) == 0;
}

// Counts from the bitmap's own bits, over the whole square, which gives the tests a figure
// independent of the one in the report.
int ink_count(const Bitmap& b)
{
    int n = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            n += ink_at(b, x, y) ? 1 : 0;
    return n;
}

struct Prepared {
    Result result;
    Bitmap bitmap;
    Report report;
};

// The result is handed back without being asserted, so that the same helper serves the tests that
// expect a refusal.
Prepared run(const TestPicture& p, const Options& o = {})
{
    Prepared out{};
    out.result = prepare::prepare_bitmap(p.picture(), o, out.bitmap, out.report);
    return out;
}

// Reads a little-endian number from its last byte to its first. The size field holds 3E 20 00 00,
// which gives 0x203E = 8,254. The index is signed so that the loop can end below zero, and at most
// 4 bytes fit the result.
std::uint32_t le(const Bitmap& b, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

TEST(PrepareCore, WritesTheFixedHeadersAndColours)
{
    const Prepared p = run(TestPicture(1, 1));
    ASSERT_EQ(p.result, Result::ok);
    const Bitmap& b = p.bitmap;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // 62 bytes before the rows and 256 * 32 = 8,192 bytes of rows. The 62 are 14 for the file
    // header, 40 for the information header and 8 for two colours.
    EXPECT_EQ(le(b, 2, 4), 8254u);
    EXPECT_EQ(le(b, 6, 4), 0u);
    EXPECT_EQ(le(b, 10, 4), 62u);
    EXPECT_EQ(le(b, 14, 4), 40u);
    EXPECT_EQ(le(b, 18, 4), 256u);
    // A positive height means rows stored from the bottom up, which ink_at relies on.
    EXPECT_EQ(le(b, 22, 4), 256u);
    EXPECT_EQ(le(b, 26, 2), 1u);
    EXPECT_EQ(le(b, 28, 2), 1u);
    EXPECT_EQ(le(b, 30, 4), 0u);
    EXPECT_EQ(le(b, 34, 4), 8192u);
    // The resolution is in pixels per metre; 2,835 is about 72 per inch.
    EXPECT_EQ(le(b, 38, 4), 2835u);
    EXPECT_EQ(le(b, 42, 4), 2835u);
    EXPECT_EQ(le(b, 46, 4), 2u);
    EXPECT_EQ(le(b, 50, 4), 2u);
    EXPECT_EQ(le(b, 54, 4), 0u);          // index 0: black
    EXPECT_EQ(le(b, 58, 4), 0x00ffffffu); // index 1: white
    // The picture covers a single pixel, so this also shows that the rest of the square is filled
    // with paper.
    EXPECT_EQ(ink_count(b), 0);
    EXPECT_TRUE(p.report.no_ink);
}

TEST(PrepareCore, PlacesAPixelAtItsOwnCoordinatesWithRowsBottomUp)
{
    // Opposite corners of a picture that fits the square: they show that it is neither scaled nor
    // moved, and that no row or column is lost at its edges.
    const Prepared p = run(TestPicture(16, 10).set(0, 0, black).set(15, 9, black));
    // 0x7f has just its highest bit clear, and the highest bit is the leftmost pixel of the byte.
    EXPECT_EQ(p.bitmap[62 + 255 * 32], 0x7f); // the top row is stored last
    EXPECT_TRUE(ink_at(p.bitmap, 15, 9));
    EXPECT_EQ(p.report.ink, 2u);
    EXPECT_EQ(ink_count(p.bitmap), 2);
    EXPECT_EQ(p.report.target_width, 16u);
    EXPECT_EQ(p.report.x, 0);
}

TEST(PrepareCore, ThresholdsTheLuminanceOfColoursCompositedOnWhite)
{
    struct Case {
        Rgba colour;
        int threshold;
        bool invert;
        bool ink;
    };
    // Ink is luminance strictly below the threshold. Black with alpha 127 over white becomes 255 -
    // 127 = 128, just above half, and with alpha 128 it becomes 127, just below. Pure green at
    // 0.7152 turns to ink at 72 %, and pure blue at 0.0722 at 8 % but not at 7 %.
    const Case cases[] = {
        {{127, 127, 127, 255}, 50, false, true}, // 127 / 255 < 50 %
        {{128, 128, 128, 255}, 50, false, false},
        {{0, 0, 0, 0}, 50, false, false},       // transparent black is paper
        {{0, 0, 0, 0}, 50, true, false},        // also inverted
        {{0, 0, 0, 127}, 50, false, false},     // half-covered black is light grey
        {{0, 0, 0, 128}, 50, false, true},
        {{255, 0, 0, 255}, 50, false, true},    // Y = 0.2126
        {{0, 255, 0, 255}, 50, false, false},   // Y = 0.7152
        {{0, 255, 0, 255}, 72, false, true},
        {{0, 0, 255, 255}, 8, false, true},     // Y = 0.0722
        {{0, 0, 255, 255}, 7, false, false},
        {{255, 255, 255, 255}, 100, false, false},
        {{254, 254, 254, 255}, 100, false, true},
        {{0, 0, 0, 255}, 0, false, false},      // nothing is below 0 %
        {{255, 255, 255, 255}, 50, true, true}, // inverted: white is ink
        {{0, 0, 0, 255}, 50, true, false},
    };
    for (const Case& c : cases) {
        Options o;
        o.threshold_percent = c.threshold;
        o.invert = c.invert;
        const Prepared p = run(TestPicture(1, 1, c.colour), o);
        // The int{} conversions make the message show numbers; a uint8_t would be printed as a
        // character.
        EXPECT_EQ(ink_at(p.bitmap, 0, 0), c.ink) << int{c.colour.r} << ',' << int{c.colour.g} << ','
                                                  << int{c.colour.b} << ',' << int{c.colour.a} << " at "
                                                  << c.threshold << (c.invert ? "% inverted" : "%");
    }
}

TEST(PrepareCore, PlacesSmallPicturesCentredOrAtAPointAndClips)
{
    const TestPicture dot = TestPicture(3, 2, black);
    Options centred;
    centred.placement = Placement::center;
    Prepared p = run(dot, centred);
    // The odd margin is rounded down: (256 - 3) / 2 = 126 across and (256 - 2) / 2 = 127 down. The
    // picture then covers columns 126 to 128 and rows 127 to 128, whose far corners are tested
    // next.
    EXPECT_EQ(p.report.x, 126);
    EXPECT_EQ(p.report.y, 127);
    EXPECT_TRUE(ink_at(p.bitmap, 126, 127) && ink_at(p.bitmap, 128, 128));
    EXPECT_EQ(p.report.ink, 6u);

    Options at;
    at.placement = Placement::at;
    // From (254, 255) two of the three columns and one of the two rows are inside the square,
    // which leaves 2 of the 6 pixels.
    at.at_x = 254;
    at.at_y = 255;
    p = run(dot, at);
    EXPECT_TRUE(ink_at(p.bitmap, 254, 255) && ink_at(p.bitmap, 255, 255));
    EXPECT_EQ(p.report.ink, 2u);
    EXPECT_TRUE(p.report.clipped);

    // Column 255 is the last one. A start at 256 would leave nothing to show, and it is refused
    // instead of being clipped to an empty square.
    at.at_x = 256;
    EXPECT_EQ(run(dot, at).result, Result::bad_options);
}

TEST(PrepareCore, FitScalesUpByWholeFactorsWithSharpPixels)
{
    TestPicture sprite(32, 20);
    sprite.set(0, 0, black).set(31, 19, black);
    Options fit;
    // The width allows a factor of 256 / 32 = 8 and the height one of 12.8, so 8 is used and the
    // result is 256 x 160. A source pixel becomes an 8 x 8 block of 64, and (31, 19) lands on
    // columns 248 to 255 and rows 152 to 159.
    fit.fit = true;
    const Prepared p = run(sprite, fit);
    EXPECT_EQ(p.report.target_width, 256u);
    EXPECT_EQ(p.report.target_height, 160u);
    EXPECT_EQ(p.report.ink, 2u * 64);
    EXPECT_TRUE(ink_at(p.bitmap, 7, 7));
    EXPECT_FALSE(ink_at(p.bitmap, 8, 7));
    EXPECT_TRUE(ink_at(p.bitmap, 248, 152) && ink_at(p.bitmap, 255, 159));
    EXPECT_FALSE(ink_at(p.bitmap, 247, 152));
}

TEST(PrepareCore, ScalesDownByTheExactAverageOfEachBlock)
{
    // 512 x 256: every 2 x 2 block holds n of 4 dark pixels; it is ink only
    // with 3 or 4 of them at 50 %, with 2 or more at 51 %.
    TestPicture p(512, 256);
    for (std::uint32_t bx = 0; bx < 256; ++bx)
        for (std::uint32_t by = 0; by < 128; ++by) {
            // The sum modulo 5 spreads all the counts from 0 to 4 over the picture. The inner loop
            // fills a block from left to right, upper row first.
            const std::uint32_t n = (bx + by) % 5;
            for (std::uint32_t k = 0; k < n; ++k)
                p.set(bx * 2 + k % 2, by * 2 + k / 2, black);
        }
    // A block with n dark pixels has luminance (4 - n) / 4. Two dark ones give exactly 0.5, which
    // is not below 50 % but is below 51 %, so this pair of thresholds would reveal even a small
    // rounding error.
    for (const int threshold : {50, 51}) {
        Options o;
        o.threshold_percent = threshold;
        const Prepared r = run(p, o);
        EXPECT_EQ(r.report.target_width, 256u);
        EXPECT_EQ(r.report.target_height, 128u);
        for (int x = 0; x < 256; ++x)
            for (int y = 0; y < 256; ++y) {
                // The scaled picture is 128 rows high, so the lower half of the square must stay
                // paper.
                const int n = y < 128 ? (x + y) % 5 : 0;
                const bool expected = n == 4 || n == 3 || (threshold == 51 && n == 2);
                ASSERT_EQ(ink_at(r.bitmap, x, y), expected) << x << ',' << y << " at " << threshold << '%';
            }
    }
}

TEST(PrepareCore, ScalesDownByAreaAtFactorsThatAreNotWhole)
{
    // 384 to 256: each target pixel covers one and a half source pixels.
    // With every third column dark, the even target pixels cover a dark one
    // and half a light one (two thirds dark: ink), the odd ones light only.
    TestPicture p(384, 384);
    for (std::uint32_t x = 0; x < 384; x += 3)
        for (std::uint32_t y = 0; y < 384; ++y)
            p.set(x, y, black);
    // Target pixel 0 covers source columns 0 to 1.5 and has luminance 1/3, which is ink. Target
    // pixel 1 covers 1.5 to 3, all white. The pattern repeats every 3 source columns, and all rows
    // are alike, so one row is enough to test.
    const Prepared r = run(p);
    EXPECT_EQ(r.report.target_width, 256u);
    EXPECT_EQ(r.report.target_height, 256u);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(ink_at(r.bitmap, x, 100), x % 2 == 0) << x;
}

TEST(PrepareCore, KeepsTheAspectWhenScalingDown)
{
    struct Case {
        std::uint32_t w, h, tw, th;
    };
    // The longer side becomes 256 and the other follows, rounded and kept at 1 or more. 257 x 256
    // gives 255.004, so 255; 1 x 16384 would give a width of 1/64, which becomes 1.
    for (const Case c : {Case{1000, 500, 256, 128}, Case{300, 1, 256, 1}, Case{257, 256, 256, 255},
                         Case{1, 16384, 1, 256}, Case{3000, 4000, 192, 256}}) {
        const Prepared r = run(TestPicture(c.w, c.h));
        EXPECT_EQ(r.report.target_width, c.tw) << c.w << 'x' << c.h;
        EXPECT_EQ(r.report.target_height, c.th) << c.w << 'x' << c.h;
    }
}

TEST(PrepareCore, ScalesDownANarrowPictureThatIsOnlyTooTall)
{
    // The width rounds back to itself, so only the height tells: the ink at
    // the bottom must come down into the square, not be cut off.
    for (const std::uint32_t width : {1u, 100u}) {
        TestPicture p(width, 300);
        for (std::uint32_t y = 256; y < 300; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                p.set(x, y, black);
        // Source row 256 comes down to 256 * 256 / 300, about 218.5. The ink must therefore reach
        // the last row, while row 200 lies above it and stays paper.
        const Prepared r = run(p);
        ASSERT_EQ(r.result, Result::ok);
        EXPECT_EQ(r.report.target_height, 256u) << width;
        EXPECT_TRUE(ink_at(r.bitmap, 0, 255)) << width;
        EXPECT_FALSE(ink_at(r.bitmap, 0, 200)) << width;
    }
}

TEST(PrepareCore, WarnsOfThinLinesLostAndOfInkOverHalfTheSquare)
{
    TestPicture lines(1024, 1024);
    for (std::uint32_t i = 0; i < 1024; i += 16)
        for (std::uint32_t j = 0; j < 1024; ++j)
            lines.set(i, j, black).set(j, i, black);
    // Scaling is by 4, so a line one pixel wide fills a quarter of a block and leaves luminance
    // 0.75. Even where two lines cross, 7 of 16 pixels are dark and the luminance is 9/16. Nothing
    // falls below 50 %, so the whole drawing vanishes.
    Prepared r = run(lines);
    EXPECT_TRUE(r.report.thin_lines_lost);
    EXPECT_TRUE(r.report.no_ink);
    Options dither;
    dither.dither = prepare::Dither::floyd_steinberg;
    r = run(lines, dither);
    EXPECT_FALSE(r.report.no_ink);

    // A solid black picture is the counterexample: it is scaled by the same factor, but no line in
    // it can be lost.
    r = run(TestPicture(1024, 1024, black));
    EXPECT_FALSE(r.report.thin_lines_lost);
    EXPECT_TRUE(r.report.mostly_ink);
    EXPECT_EQ(r.report.ink, 65536u);
}

TEST(PrepareCore, DithersGreyToItsShareOfInk)
{
    Options dither;
    dither.dither = prepare::Dither::floyd_steinberg;
    struct Case {
        std::uint8_t grey;
        int low, high;
    };
    // The share of ink should be the darkness of the grey. For 128 it is 127/255 of 65,536, about
    // 32,640 pixels, and for 64 it is 191/255, about 49,090. The ranges leave some room around
    // these; black and white must be exact.
    for (const Case c : {Case{0, 65536, 65536}, Case{255, 0, 0}, Case{128, 32000, 33000}, Case{64, 49000, 50000}}) {
        const Prepared r = run(TestPicture(256, 256, {c.grey, c.grey, c.grey, 255}), dither);
        EXPECT_GE(static_cast<int>(r.report.ink), c.low) << int{c.grey};
        EXPECT_LE(static_cast<int>(r.report.ink), c.high) << int{c.grey};
    }
}

TEST(PrepareCore, DitheringLeavesWhiteAndTransparentPixelsPaper)
{
    // Dark grey on the left, white and transparent columns on the right: at
    // a high threshold the diffused error would reach the paper.
    TestPicture p(64, 64, {40, 40, 40, 255});
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 32; x < 64; ++x)
            p.set(x, y, x % 2 == 0 ? white : Rgba{0, 0, 0, 0});
    Options o;
    o.dither = prepare::Dither::floyd_steinberg;
    o.threshold_percent = 95;
    const Prepared r = run(p, o);
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            ASSERT_FALSE(ink_at(r.bitmap, x, y)) << x << ',' << y;
    // The grey part has 32 * 64 = 2,048 pixels and the bound is 1,536. It guards against a pass in
    // which the paper stays clear merely because little or nothing was dithered.
    EXPECT_GT(r.report.ink, 32u * 64 * 3 / 4); // 84 % of the grey, its darkness
}

// The advice tries thresholds and dithers on the picture scaled once: each
// must give the bitmap and report that preparing it afresh gives.
TEST(PrepareCore, ThePictureScaledOnceGivesItsBitmapUnderEveryThresholdAndDither)
{
    // Thin grey lines, lost at low thresholds when halved.
    TestPicture lines(512, 512);
    for (std::uint32_t i = 3; i < 512; i += 9)
        for (std::uint32_t j = 0; j < 512; ++j)
            lines.set(i, j, {90, 90, 90, 255}).set(j, i, {150, 150, 150, 255});
    // Colours over a ground from transparent to opaque, scaled by a factor
    // that is not whole.
    TestPicture ground(600, 340);
    // The alpha grows from 0 in the top row to 255 in the bottom one. No channel leaves its byte:
    // 200 - y / 2 falls no lower than 31.
    for (std::uint32_t y = 0; y < 340; ++y)
        for (std::uint32_t x = 0; x < 600; ++x)
            ground.set(x, y,
                       {static_cast<std::uint8_t>(x * 255 / 599), static_cast<std::uint8_t>(200 - y / 2),
                        static_cast<std::uint8_t>((x + y) % 256), static_cast<std::uint8_t>(y * 255 / 339)});
    // A small grey ramp, placed as it is or scaled up.
    TestPicture ramp(40, 30);
    // The largest values are 39 * 6 = 234 and 29 * 8 = 232, so both ramps fit in a byte without
    // wrapping.
    for (std::uint32_t y = 0; y < 30; ++y)
        for (std::uint32_t x = 0; x < 40; ++x)
            ramp.set(x, y, {static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 8), 128, 255});
    Options inverted;
    inverted.invert = true;
    inverted.background = prepare::Background::black;
    Options turned;
    turned.rotate_degrees = 90;
    turned.stretch_width = true;
    // The threshold of 30 reaches prepare_levels and is then replaced for each bitmap, so this
    // case would show a threshold that had leaked into the levels.
    Options fit;
    fit.fit = true;
    fit.threshold_percent = 30;
    struct Case {
        const TestPicture* picture;
        Options options;
    };
    for (const Case& c : {Case{&lines, {}}, Case{&lines, inverted}, Case{&ground, {}}, Case{&ground, inverted},
                          Case{&ground, turned}, Case{&ramp, {}}, Case{&ramp, fit}}) {
        prepare::Levels levels;
        // Levels are made once per case, outside the loops. They have to serve all 44 combinations
        // of 11 thresholds and 4 dithers, so making a bitmap from them must not alter them.
        ASSERT_EQ(prepare::prepare_levels(c.picture->picture(), c.options, levels), Result::ok);
        for (int threshold = 0; threshold <= 100; threshold += 10)
            for (const prepare::Dither dither : {prepare::Dither::none, prepare::Dither::floyd_steinberg,
                                                 prepare::Dither::atkinson, prepare::Dither::bayer}) {
                Options o = c.options;
                o.threshold_percent = threshold;
                o.dither = dither;
                const Prepared afresh = run(*c.picture, o);
                ASSERT_EQ(afresh.result, Result::ok);
                Prepared reused{};
                // No result comes back from this call, so reused.result keeps its initial value
                // and just the bitmap and the report are compared.
                prepare::bitmap_of_levels(levels, o, reused.bitmap, reused.report);
                ASSERT_EQ(reused.bitmap, afresh.bitmap) << c.picture->width << ' ' << threshold;
                ASSERT_EQ(reused.report, afresh.report) << c.picture->width << ' ' << threshold;
            }
    }
    // The lines are lost at the default threshold, and kept at a higher one.
    Prepared r = run(lines);
    EXPECT_TRUE(r.report.thin_lines_lost);
    Options high;
    high.threshold_percent = 80;
    r = run(lines, high);
    EXPECT_FALSE(r.report.thin_lines_lost);
    // Trim's crop depends on the threshold and the dither, and the advice
    // measures it before it tries trim.
    Options trim;
    trim.trim = true;
    prepare::Levels levels;
    // With trim set, levels that serve more than one threshold cannot be made, so the request is
    // refused, not answered with a crop that fits just one of them.
    EXPECT_EQ(prepare::prepare_levels(lines.picture(), trim, levels), Result::bad_options);
    // As source pixels the marks have luminances of 39 % and 78 %. Without dithering, neither is
    // ink at 0 or 30, the first one is at 50 and both are at 90, so the crop has to be worked out
    // for quite different amounts of ink.
    TestPicture mark(300, 200);
    mark.set(120, 40, {100, 100, 100, 255}).set(180, 150, {200, 200, 200, 255});
    for (const int threshold : {0, 30, 50, 90})
        for (const prepare::Dither dither : {prepare::Dither::none, prepare::Dither::bayer}) {
            trim.threshold_percent = threshold;
            trim.dither = dither;
            const Prepared r = run(mark, trim);
            const prepare::Dimensions crop = prepare::trimmed_size(mark.picture(), trim);
            EXPECT_EQ(crop.width, r.report.trimmed_width) << threshold;
            EXPECT_EQ(crop.height, r.report.trimmed_height) << threshold;
        }
}

TEST(PrepareCore, RefusesEmptyAndOversizedPicturesAndBadThresholds)
{
    // Two limits are tested at their edges: a side of 16,384 and an area of 67,108,864 pixels,
    // which is both 16384 x 4096 and 8192 x 8192. The last pair of sizes would multiply to 1 in
    // 32-bit arithmetic and so seem small enough.
    EXPECT_TRUE(prepare::size_allowed(16384, 4096));
    EXPECT_TRUE(prepare::size_allowed(8192, 8192));
    EXPECT_FALSE(prepare::size_allowed(8193, 8192));
    EXPECT_FALSE(prepare::size_allowed(16385, 1));
    EXPECT_FALSE(prepare::size_allowed(0, 1));
    EXPECT_FALSE(prepare::size_allowed(0xffffffffull, 0xffffffffull));
    Bitmap b{};
    Report r;
    // The pixel pointer is null, so the size has to be refused before a pixel is read.
    EXPECT_EQ(prepare::prepare_bitmap({0, 5, nullptr}, {}, b, r), Result::bad_size);
    Options o;
    o.threshold_percent = 101;
    EXPECT_EQ(run(TestPicture(1, 1), o).result, Result::bad_options);
}

// The one test of what a file is, where the decoders, --check and the page
// once had copies that disagreed.
TEST(FileType, EachFileIsToldByItsFirstBytes)
{
    using prepare::FileType;
    using namespace std::string_view_literals;
    struct Case {
        std::string_view bytes;
        FileType type;
    };
    // The sv suffix keeps the zero bytes inside the literals, so "II*\0" has 4 bytes. Near misses
    // sit beside the matches: "GIF8" is cut short, "P6x" lacks the space after its number, and the
    // RIFF cases need both the first tag and the one at byte 8. HTML is found in either case,
    // behind a byte order mark, spaces or a comment, but a comment alone is not enough.
    const Case cases[] = {
        {""sv, FileType::empty},
        {"BM\x3e\x20"sv, FileType::bmp},
        {"\x89PNG\r\n\x1a\n"sv, FileType::png},
        {"\xff\xd8\xff\xe0"sv, FileType::jpeg},
        {"GIF89a"sv, FileType::gif},
        {"GIF8"sv, FileType::unknown},
        {"P1\n1 1\n1\n"sv, FileType::netpbm},
        {"P6 2 2 255\n"sv, FileType::netpbm},
        {"P7\nWIDTH 1\n"sv, FileType::netpbm},
        {"P8\n"sv, FileType::unknown},
        {"P6x"sv, FileType::unknown},
        {"PF\n1 1\n"sv, FileType::pfm},
        {"RIFF\x10\0\0\0WEBPVP8 "sv, FileType::webp},
        {"RIFF\x10\0\0\0WAVEfmt "sv, FileType::unknown},
        {"XXXX\x10\0\0\0WEBPVP8 "sv, FileType::unknown},
        {"II*\0"sv, FileType::tiff},
        {"%PDF-1.4"sv, FileType::pdf},
        {"BA\x28\0"sv, FileType::os2_array},
        {"\xef\xbb\xbf  <!DOCTYPE HTML>"sv, FileType::html},
        {"<!-- saved page -->\n<HTML lang=en>"sv, FileType::html},
        {"<body>"sv, FileType::html},
        {"<!-- a comment -->"sv, FileType::unknown},
        {"<?xml version=\"1.0\"?>\n<svg/>"sv, FileType::svg},
        {"<SVG width=\"1\">"sv, FileType::svg},
        {"just words"sv, FileType::unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The length comes from the view and not from a terminator, so the bytes after a zero are
        // examined and the empty case becomes a span of size 0.
        const std::span bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(prepare::file_type(bytes), c.type);
    }
}

} // namespace

// The preparation of a picture streamed row by row, stored under each EXIF
// orientation and its rows given out of order, against prepare_bitmap() on
// the whole picture stood upright: the same bitmap and report, byte for
// byte, for every kind of option.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "prepare/prepare.h"

namespace {

using prepare::Background;
using prepare::Dither;
using prepare::Options;
using prepare::Placement;
using prepare::Result;

// A stored picture: w x h RGBA pixels, rows from the top.
struct Stored {
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::uint8_t> rgba;
};

// Pixels of every colour and alpha, from a linear congruential generator,
// white outside the box [x0, x1) x [y0, y1). Cannot fail.
Stored drawing(std::uint32_t w, std::uint32_t h, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1)
{
    Stored s{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255)};
    std::uint32_t seed = w * 31 + h;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) {
            std::uint8_t* p = &s.rgba[(std::size_t{y} * w + x) * 4];
            for (int c = 0; c < 4; ++c) {
                seed = seed * 1103515245u + 12345u;
                p[c] = static_cast<std::uint8_t>(seed >> 24);
            }
            // Mostly opaque, a few pixels fully transparent.
            p[3] = p[3] < 24 ? 0 : p[3] < 64 ? p[3] : 255;
        }
    return s;
}

// The picture stood upright as EXIF's orientation 1 to 8 says: the stored
// pixel each upright one is taken from, written out case by case.
Stored upright(const Stored& s, int orientation)
{
    const std::uint32_t w = s.width;
    const std::uint32_t h = s.height;
    const bool swaps = orientation >= 5;
    Stored out{swaps ? h : w, swaps ? w : h, std::vector<std::uint8_t>(s.rgba.size())};
    for (std::uint32_t dy = 0; dy < out.height; ++dy)
        for (std::uint32_t dx = 0; dx < out.width; ++dx) {
            std::uint32_t sx = dx;
            std::uint32_t sy = dy;
            switch (orientation) {
            case 2: sx = w - 1 - dx; break;
            case 3: sx = w - 1 - dx, sy = h - 1 - dy; break;
            case 4: sy = h - 1 - dy; break;
            case 5: sx = dy, sy = dx; break;
            case 6: sx = dy, sy = h - 1 - dx; break;
            case 7: sx = w - 1 - dy, sy = h - 1 - dx; break;
            case 8: sx = w - 1 - dy, sy = dx; break;
            default: break;
            }
            std::copy_n(&s.rgba[(std::size_t{sy} * w + sx) * 4], 4, &out.rgba[(std::size_t{dy} * out.width + dx) * 4]);
        }
    return out;
}

// The rows of a picture h high in the orders decoders give: from the top,
// from the bottom (BMP) and interlaced as GIF (every 8th, then the 4th, the
// 2nd and the rest).
std::vector<std::uint32_t> row_order(std::uint32_t h, int order)
{
    std::vector<std::uint32_t> rows(h);
    std::iota(rows.begin(), rows.end(), 0u);
    if (order == 1)
        std::reverse(rows.begin(), rows.end());
    if (order == 2) {
        rows.clear();
        for (const auto& [start, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}})
            for (std::uint32_t y = start; y < h; y += step)
                rows.push_back(y);
    }
    return rows;
}

struct Outcome {
    Result result;
    prepare::Bitmap bitmap;
    prepare::Report report;
};

// Streams the stored picture's rows, in order, into a preparation that
// streams every picture, as many passes as it asks, keeping the copy for the
// advice when told.
// The rows may be given as RGBA, as grey and alpha (the picture's red taken
// for its grey) or as RGB (its alpha left out).
enum class Given { rgba, grey, rgb };

Outcome streamed(const Stored& s, int orientation, const Options& options, int order, bool keep_copy = true,
                 Given given = Given::rgba)
{
    prepare::RowPreparation rows(options, keep_copy, 0);
    Outcome out{};
    std::vector<std::uint8_t> row(std::size_t{s.width} * 3);
    do {
        if (!rows.wants_rows(s.width, s.height, orientation)) {
            out.result = Result::bad_size;
            return out;
        }
        for (const std::uint32_t y : row_order(s.height, order)) {
            const std::uint8_t* rgba = &s.rgba[std::size_t{y} * s.width * 4];
            switch (given) {
            case Given::rgba: rows.take_row(y, rgba); break;
            case Given::grey:
                for (std::size_t x = 0; x < s.width; ++x) {
                    row[x * 2] = rgba[x * 4];
                    row[x * 2 + 1] = rgba[x * 4 + 3];
                }
                rows.take_grey_row(y, row.data());
                break;
            case Given::rgb:
                for (std::size_t x = 0; x < s.width; ++x)
                    std::copy_n(&rgba[x * 4], 3, &row[x * 3]);
                rows.take_rgb_row(y, row.data());
                break;
            }
        }
    } while (rows.another_pass());
    out.result = rows.finish(out.bitmap, out.report);
    return out;
}

Outcome whole(const Stored& s, const Options& options)
{
    Outcome out{};
    out.result = prepare::prepare_bitmap({s.width, s.height, s.rgba.data()}, options, out.bitmap, out.report);
    return out;
}

// The report's fields as text, to be told apart at a glance.
std::string fields(const prepare::Report& r)
{
    const std::vector<std::uint64_t> values = {r.source_width,
                                               r.source_height,
                                               r.trimmed_width,
                                               r.trimmed_height,
                                               r.target_width,
                                               r.target_height,
                                               static_cast<std::uint64_t>(r.x),
                                               static_cast<std::uint64_t>(r.y),
                                               r.ink,
                                               r.mostly_ink,
                                               r.no_ink,
                                               r.ink_held,
                                               r.thin_lines_lost,
                                               r.clipped};
    std::string text;
    for (const std::uint64_t v : values)
        text += std::to_string(v) + " ";
    return text;
}

struct Case {
    const char* name;
    Stored picture;
    Options options;
};

std::vector<Case> cases()
{
    const Stored wide = drawing(700, 300, 0, 0, 700, 300);
    const Stored small = drawing(100, 60, 0, 0, 100, 60);
    const Stored margins = drawing(900, 500, 300, 120, 420, 200);
    const Stored large_ink = drawing(900, 500, 50, 40, 800, 470);
    const Stored blank = drawing(600, 400, 0, 0, 0, 0);
    // Scaled down by whole factors, which take whole blocks of pixels.
    const Stored halved = drawing(512, 256, 0, 0, 512, 256);
    const Stored thirds = drawing(768, 384, 0, 0, 768, 384);
    Options o;
    std::vector<Case> out;
    out.push_back({"scaled down", wide, o});
    out.push_back({"unscaled", small, o});
    out.push_back({"halved", halved, o});
    out.push_back({"scaled to a third", thirds, o});
    o.fit = true;
    out.push_back({"fit", small, o});
    o = {};
    o.rotate_degrees = 90;
    out.push_back({"rotated 90", wide, o});
    o.flip_horizontal = true;
    out.push_back({"rotated 90 and flipped", wide, o});
    o = {};
    o.rotate_degrees = 270;
    o.flip_vertical = true;
    out.push_back({"rotated 270 and flipped", wide, o});
    o = {};
    o.rotate_degrees = 180;
    o.placement = Placement::center;
    out.push_back({"rotated 180, centred", wide, o});
    o = {};
    o.stretch_width = o.stretch_height = true;
    out.push_back({"stretched", wide, o});
    out.push_back({"stretched up", small, o});
    o = {};
    o.stretch_height = true;
    o.rotate_degrees = 90;
    out.push_back({"stretched height, rotated", wide, o});
    o = {};
    o.trim = true;
    out.push_back({"trimmed to few pixels", margins, o});
    out.push_back({"trimmed, still scaled down", large_ink, o});
    out.push_back({"trimmed, no ink", blank, o});
    o.fit = true;
    o.rotate_degrees = 90;
    out.push_back({"trimmed, fit, rotated", margins, o});
    o = {};
    o.trim = true;
    o.dither = Dither::atkinson;
    out.push_back({"trimmed and dithered", large_ink, o});
    o = {};
    o.dither = Dither::floyd_steinberg;
    out.push_back({"dithered", wide, o});
    o.dither = Dither::bayer;
    o.flip_vertical = true;
    out.push_back({"bayer, flipped", wide, o});
    o = {};
    o.opaque = true;
    out.push_back({"opaque", wide, o});
    out.push_back({"opaque without transparency", blank, o});
    o = {};
    o.invert = true;
    o.threshold_percent = 30;
    out.push_back({"inverted, threshold 30", wide, o});
    o = {};
    o.background = Background::black;
    o.placement = Placement::at;
    o.at_x = 200;
    o.at_y = 10;
    out.push_back({"black background, placed and clipped", wide, o});
    o = {};
    o.threshold_percent = 101;
    out.push_back({"bad threshold", wide, o});
    return out;
}

TEST(StreamedPreparation, GivesTheBitmapAndReportOfTheWholePicture)
{
    for (const Case& c : cases())
        for (int orientation = 1; orientation <= 8; ++orientation) {
            const int order = orientation % 3;
            SCOPED_TRACE(std::string(c.name) + ", orientation " + std::to_string(orientation) + ", order " +
                         std::to_string(order));
            const Outcome expected = whole(upright(c.picture, orientation), c.options);
            const Outcome got = streamed(c.picture, orientation, c.options, order);
            if (expected.result == Result::bad_options) {
                EXPECT_EQ(got.result, Result::bad_size) << "refused options are left to the whole preparation";
                continue;
            }
            ASSERT_EQ(got.result, expected.result);
            if (expected.result != Result::ok)
                continue;
            EXPECT_EQ(fields(got.report), fields(expected.report));
            EXPECT_TRUE(got.bitmap == expected.bitmap);
            // Without the advice's copy, the same but for what only the
            // advice reads, where the sums were gathered (not kept whole).
            const Outcome bare = streamed(c.picture, orientation, c.options, order, false);
            prepare::Report unadvised = expected.report;
            if (bare.report.ink_held == 0) {
                unadvised.ink_held = 0;
                unadvised.thin_lines_lost = false;
            }
            EXPECT_EQ(fields(bare.report), fields(unadvised));
            EXPECT_TRUE(bare.bitmap == expected.bitmap);
        }
}

TEST(StreamedPreparation, GreyRowsGiveTheBitmapOfTheirGreyInRgba)
{
    for (const Case& c : cases())
        for (const bool keep_copy : {true, false}) {
            const int orientation = c.picture.width % 8 + 1;
            SCOPED_TRACE(std::string(c.name) + (keep_copy ? ", with the copy" : ", without the copy"));
            Stored grey = c.picture;
            for (std::size_t i = 0; i < grey.rgba.size(); i += 4)
                grey.rgba[i + 1] = grey.rgba[i + 2] = grey.rgba[i];
            const Outcome expected = streamed(grey, orientation, c.options, 1, keep_copy);
            const Outcome got = streamed(c.picture, orientation, c.options, 1, keep_copy, Given::grey);
            EXPECT_EQ(got.result, expected.result);
            EXPECT_EQ(fields(got.report), fields(expected.report));
            EXPECT_TRUE(got.bitmap == expected.bitmap);
        }
}

TEST(StreamedPreparation, RgbRowsGiveTheBitmapOfTheirPictureOpaqueInRgba)
{
    for (const Case& c : cases())
        for (const bool keep_copy : {true, false}) {
            const int orientation = c.picture.width % 8 + 1;
            SCOPED_TRACE(std::string(c.name) + (keep_copy ? ", with the copy" : ", without the copy"));
            Stored opaque = c.picture;
            for (std::size_t i = 3; i < opaque.rgba.size(); i += 4)
                opaque.rgba[i] = 255;
            const Outcome expected = streamed(opaque, orientation, c.options, 1, keep_copy);
            const Outcome got = streamed(c.picture, orientation, c.options, 1, keep_copy, Given::rgb);
            EXPECT_EQ(got.result, expected.result);
            EXPECT_EQ(fields(got.report), fields(expected.report));
            EXPECT_TRUE(got.bitmap == expected.bitmap);
        }
}

TEST(StreamedPreparation, GivesNoBitmapWhenRowsAreMissing)
{
    const Stored s = drawing(700, 300, 0, 0, 700, 300);
    prepare::RowPreparation rows({}, false, 0);
    ASSERT_TRUE(rows.wants_rows(s.width, s.height, 1));
    for (std::uint32_t y = 1; y < s.height; ++y)
        rows.take_row(y, &s.rgba[std::size_t{y} * s.width * 4]);
    prepare::Bitmap bitmap{};
    prepare::Report report;
    EXPECT_EQ(rows.finish(bitmap, report), Result::bad_size);
}

TEST(StreamedPreparation, KeepsSmallPicturesWholeAndCopiesLargeOnesReduced)
{
    prepare::RowPreparation rows({}, true);
    EXPECT_FALSE(rows.wants_rows(1000, 500, 1));
    EXPECT_FALSE(rows.streamed());
    // 2000 x 1000 pixels reduced by 2 to fit half a million pixels, stood
    // upright: 500 x 1000. A block of black and transparent halves averages
    // to black half opaque; a block of white, white.
    const Stored s = [] {
        Stored p{2000, 1000, std::vector<std::uint8_t>(std::size_t{2000} * 1000 * 4, 255)};
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 2; ++x) {
                std::uint8_t* q = &p.rgba[(std::size_t{y} * 2000 + x) * 4];
                q[0] = q[1] = q[2] = 0;
                q[3] = (x + y) % 2 == 0 ? 255 : 0;
            }
        return p;
    }();
    prepare::RowPreparation large({}, true);
    ASSERT_TRUE(large.wants_rows(s.width, s.height, 6));
    for (std::uint32_t y = 0; y < s.height; ++y)
        large.take_row(y, &s.rgba[std::size_t{y} * s.width * 4]);
    const prepare::Picture copy = large.reduced_copy();
    ASSERT_EQ(copy.width, 500u);
    ASSERT_EQ(copy.height, 1000u);
    // Orientation 6: the stored top-left corner is upright at the top right.
    const std::uint8_t* corner = copy.rgba + std::size_t{499} * 4;
    EXPECT_EQ(std::vector<int>(corner, corner + 4), (std::vector<int>{0, 0, 0, 128}));
    EXPECT_EQ(std::vector<int>(copy.rgba, copy.rgba + 4), (std::vector<int>{255, 255, 255, 255}));
}

} // namespace

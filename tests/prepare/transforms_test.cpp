// The preparation core's transforms, each checked against a plain model of
// it written here: the dithering methods, the background of transparent
// pixels, the turns and flips, and the stretches.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "prepare/prepare.h"

namespace {

using prepare::Background;
using prepare::Dither;
using prepare::Options;
using prepare::Result;

struct Rgba {
    std::uint8_t r, g, b, a;
};

struct TestPicture {
    std::uint32_t width;
    std::uint32_t height;
    std::vector<Rgba> pixels;

    TestPicture(std::uint32_t w, std::uint32_t h, Rgba fill) : width(w), height(h), pixels(std::size_t{w} * h, fill) {}
    Rgba& at(std::uint32_t x, std::uint32_t y) { return pixels[std::size_t{y} * width + x]; }
    Rgba at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t{y} * width + x]; }
};

// The square's ink as rows of 0 and 1, from the top.
using Square = std::vector<std::vector<int>>;

struct Made {
    Result result;
    prepare::Report report;
    Square ink;
};

Made make(const TestPicture& p, const Options& o)
{
    prepare::Bitmap b{};
    Made out{};
    const prepare::Picture picture{p.width, p.height, &p.pixels[0].r};
    out.result = prepare::prepare_bitmap(picture, o, b, out.report);
    out.ink.assign(256, std::vector<int>(256, 0));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            out.ink[y][x] = (b[62 + static_cast<std::size_t>(255 - y) * 32 + static_cast<std::size_t>(x / 8)] &
                             (0x80 >> (x % 8))) == 0;
    return out;
}

// An empty square with the given rows of ink at its top-left corner.
Square square_with(const std::vector<std::vector<int>>& rows)
{
    Square s(256, std::vector<int>(256, 0));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            s[y][x] = rows[y][x];
    return s;
}

// ---- Dithering: each method as its books give it, over whole units of
// luminance: white is 255 * 255 * 10000, a grey g of full alpha is
// g * 255 * 10000, and the threshold of p percent p * 65025 * 100.

constexpr long long white_level = 255LL * 255 * 10000;

std::vector<std::vector<long long>> levels_of(const TestPicture& p)
{
    std::vector<std::vector<long long>> level(p.height, std::vector<long long>(p.width));
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const Rgba c = p.at(x, y);
            level[y][x] = 2126LL * (c.r * c.a + 255 * (255 - c.a)) + 7152LL * (c.g * c.a + 255 * (255 - c.a)) +
                          722LL * (c.b * c.a + 255 * (255 - c.a));
        }
    return level;
}

// Floyd and Steinberg's diffusion, left to right: 7/16 to the right, 3/16,
// 5/16 and 1/16 to the row below, each share rounded toward zero and lost
// past the edges; white is never ink.
std::vector<std::vector<int>> floyd_steinberg_model(const TestPicture& p, int percent)
{
    auto level = levels_of(p);
    const int w = static_cast<int>(p.width);
    const int h = static_cast<int>(p.height);
    std::vector<std::vector<long long>> error(h + 1, std::vector<long long>(w + 2, 0));
    std::vector<std::vector<int>> ink(h, std::vector<int>(w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const long long value = level[y][x] + error[y][x + 1];
            ink[y][x] = value < percent * 65025LL * 100 && level[y][x] < white_level;
            const long long e = value - (ink[y][x] ? 0 : white_level);
            error[y][x + 2] += e * 7 / 16;
            error[y + 1][x] += e * 3 / 16;
            error[y + 1][x + 1] += e * 5 / 16;
            error[y + 1][x + 2] += e * 1 / 16;
        }
    return ink;
}

// Atkinson's: an eighth of the error to the next two pixels to the right,
// to the three below and to the one two rows down.
std::vector<std::vector<int>> atkinson_model(const TestPicture& p, int percent)
{
    auto level = levels_of(p);
    const int w = static_cast<int>(p.width);
    const int h = static_cast<int>(p.height);
    std::vector<std::vector<long long>> error(h + 2, std::vector<long long>(w + 3, 0));
    std::vector<std::vector<int>> ink(h, std::vector<int>(w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const long long value = level[y][x] + error[y][x + 1];
            ink[y][x] = value < percent * 65025LL * 100 && level[y][x] < white_level;
            const long long eighth = (value - (ink[y][x] ? 0 : white_level)) / 8;
            error[y][x + 2] += eighth;
            error[y][x + 3] += eighth;
            error[y + 1][x] += eighth;
            error[y + 1][x + 1] += eighth;
            error[y + 1][x + 2] += eighth;
            error[y + 2][x + 1] += eighth;
        }
    return ink;
}

// The Bayer matrix of side 8 built by its recursion, M(2n) = [4M, 4M + 2;
// 4M + 3, 4M + 1]; a pixel is ink below the threshold times (2m + 1) / 64.
std::vector<std::vector<int>> bayer_model(const TestPicture& p, int percent)
{
    std::vector<std::vector<int>> m{{0}};
    while (m.size() < 8) {
        const std::size_t n = m.size();
        std::vector<std::vector<int>> next(2 * n, std::vector<int>(2 * n));
        for (std::size_t y = 0; y < n; ++y)
            for (std::size_t x = 0; x < n; ++x) {
                next[y][x] = 4 * m[y][x];
                next[y][x + n] = 4 * m[y][x] + 2;
                next[y + n][x] = 4 * m[y][x] + 3;
                next[y + n][x + n] = 4 * m[y][x] + 1;
            }
        m = next;
    }
    auto level = levels_of(p);
    std::vector<std::vector<int>> ink(p.height, std::vector<int>(p.width));
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x)
            ink[y][x] =
                level[y][x] * 64 < percent * 65025LL * 100 * (2 * m[y % 8][x % 8] + 1) && level[y][x] < white_level;
    return ink;
}

// A picture with greys of every kind, white and transparent pixels among
// them.
TestPicture shaded()
{
    TestPicture p(53, 41, {0, 0, 0, 255});
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const auto g = static_cast<std::uint8_t>((x * 5 + y * 3) % 256);
            p.at(x, y) = {g, static_cast<std::uint8_t>(255 - g / 2), g, 255};
            if ((x + y) % 11 == 0)
                p.at(x, y) = {255, 255, 255, 255};
            if ((x * y) % 13 == 5)
                p.at(x, y) = {0, 0, 0, 0};
        }
    return p;
}

TEST(PrepareTransforms, EachDitheringMethodGivesItsModelsInkAndKeepsWhiteAndTransparentPaper)
{
    using Model = std::vector<std::vector<int>> (*)(const TestPicture&, int);
    const std::pair<Dither, Model> methods[] = {
        {Dither::floyd_steinberg, floyd_steinberg_model},
        {Dither::atkinson, atkinson_model},
        {Dither::bayer, bayer_model},
    };
    const TestPicture p = shaded();
    for (const auto& [method, model] : methods) {
        for (const int percent : {20, 50, 95, 100}) {
            SCOPED_TRACE(testing::Message() << "method " << static_cast<int>(method) << ", " << percent << "%");
            Options o;
            o.dither = method;
            o.threshold_percent = percent;
            const Made made = make(p, o);
            ASSERT_EQ(made.result, Result::ok);
            EXPECT_EQ(made.ink, square_with(model(p, percent)));
            for (std::uint32_t y = 0; y < p.height; ++y) {
                for (std::uint32_t x = 0; x < p.width; ++x) {
                    if (p.at(x, y).a == 0 || (p.at(x, y).r == 255 && p.at(x, y).g == 255)) {
                        ASSERT_EQ(made.ink[y][x], 0) << x << ',' << y;
                    }
                }
            }
        }
    }
}

TEST(PrepareTransforms, EachMethodGivesAGreyItsShareOfInk)
{
    // The 256 x 256 square of one grey: within two percent of its darkness.
    // (Atkinson's, which diffuses three quarters of the error, darkens the
    // darks and lightens the lights by design; its model holds it.)
    for (const Dither method : {Dither::floyd_steinberg, Dither::bayer}) {
        for (const int grey : {32, 128, 192}) {
            Options o;
            o.dither = method;
            const Made made =
                make(TestPicture(256, 256, {std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey), 255}), o);
            const double darkness = 1.0 - (2126 * grey + 7152 * grey + 722 * grey) / (255.0 * 10000);
            EXPECT_NEAR(made.report.ink / 65536.0, darkness, 0.02) << static_cast<int>(method) << ' ' << grey;
        }
    }
}

TEST(PrepareTransforms, TheBackgroundIsWhatATransparentPixelIsLaidOnAndNothingWithOpaque)
{
    struct Case {
        Rgba colour;
        Background background;
        bool invert;
    };
    const Case cases[] = {
        {{255, 255, 255, 0}, Background::white, false},   {{255, 255, 255, 0}, Background::black, false},
        {{0, 0, 0, 0}, Background::black, true},          {{0, 0, 0, 0}, Background::white, true},
        {{255, 255, 255, 120}, Background::black, false}, {{255, 255, 255, 136}, Background::black, false},
        {{0, 0, 0, 120}, Background::white, false},       {{0, 0, 0, 136}, Background::white, false},
        {{200, 40, 90, 200}, Background::black, true},    {{200, 40, 90, 60}, Background::black, false},
    };
    for (const Case& c : cases) {
        // Composited with the colour inverted first, the background not.
        const double paper = c.background == Background::white ? 1.0 : 0.0;
        const auto channel = [&](int v) {
            const double own = (c.invert ? 255 - v : v) / 255.0;
            return own * c.colour.a / 255.0 + paper * (255 - c.colour.a) / 255.0;
        };
        const Rgba k = c.colour;
        const double y = 0.2126 * channel(k.r) + 0.7152 * channel(k.g) + 0.0722 * channel(k.b);
        Options o;
        o.background = c.background;
        o.invert = c.invert;
        const Made made = make(TestPicture(3, 2, k), o);
        EXPECT_EQ(made.ink[1][2], y < 0.5 ? 1 : 0) << int{k.r} << ',' << int{k.a} << " background "
                                                   << static_cast<int>(c.background) << " invert " << c.invert;
        // With opaque the shape alone is the ink, whatever the background.
        o.opaque = true;
        const Made shape = make(TestPicture(3, 2, k), o);
        EXPECT_EQ(shape.ink[1][2], k.a >= 128 ? 1 : 0)
            << int{k.r} << ',' << int{k.a} << " opaque, background " << static_cast<int>(c.background);
    }
}

TEST(PrepareTransforms, TurnsAndFlipsPutEachPixelWhereTheModelSays)
{
    // A 5 x 3 picture of three marked pixels, none a mirror of another.
    const std::set<std::pair<int, int>> marked{{0, 0}, {4, 0}, {1, 2}};
    TestPicture p(5, 3, {255, 255, 255, 255});
    for (const auto& [x, y] : marked)
        p.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) = {0, 0, 0, 255};
    struct Case {
        int degrees;
        bool h, v;
    };
    const Case cases[] = {{90, false, false}, {180, false, false}, {270, false, false}, {0, true, false},
                          {0, false, true},   {0, true, true},     {90, true, false},   {270, false, true}};
    for (const Case& c : cases) {
        const int w = 5;
        const int h = 3;
        const bool across = c.degrees % 180 != 0;
        const int tw = across ? h : w;
        const int th = across ? w : h;
        std::vector<std::vector<int>> expected(static_cast<std::size_t>(th), std::vector<int>(tw, 0));
        for (auto [x, y] : marked) {
            // Clockwise by a quarter turn at a time: (x, y) goes to (h - 1 - y, x).
            int width = w;
            int height = h;
            for (int turn = 0; turn < c.degrees / 90; ++turn) {
                const int nx = height - 1 - y;
                y = x;
                x = nx;
                std::swap(width, height);
            }
            if (c.h)
                x = width - 1 - x;
            if (c.v)
                y = height - 1 - y;
            expected[y][x] = 1;
        }
        Options o;
        o.rotate_degrees = c.degrees;
        o.flip_horizontal = c.h;
        o.flip_vertical = c.v;
        const Made made = make(p, o);
        ASSERT_EQ(made.result, Result::ok);
        EXPECT_EQ(made.ink, square_with(expected)) << c.degrees << ' ' << c.h << c.v;
        EXPECT_EQ(made.report.target_width, static_cast<std::uint32_t>(tw));
        EXPECT_EQ(made.report.source_width, 5u);
    }
    Options o;
    o.rotate_degrees = 45;
    EXPECT_EQ(make(p, o).result, Result::bad_options);
}

TEST(PrepareTransforms, AStretchFillsItsSidesWithTheAreaAverageOfThePicture)
{
    // Columns of black and white, of a width each, and rows likewise: a
    // target pixel is ink when black covers more than half its area.
    struct Case {
        std::uint32_t w, h;
        bool stretch_width, stretch_height;
        std::uint32_t tw, th;
    };
    const Case cases[] = {
        {3, 2, true, true, 256, 256},     {400, 300, true, true, 256, 256}, {7, 300, true, false, 256, 256},
        {7, 5, true, false, 256, 5},      {7, 5, false, true, 7, 256},      {300, 5, false, true, 256, 256},
        {100, 600, true, true, 256, 256}, {256, 1, true, true, 256, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " " << c.stretch_width << c.stretch_height);
        TestPicture p(c.w, c.h, {255, 255, 255, 255});
        const auto dark = [](std::uint32_t x, std::uint32_t y) { return (x % 3 == 0) != (y % 2 == 1); };
        for (std::uint32_t y = 0; y < c.h; ++y)
            for (std::uint32_t x = 0; x < c.w; ++x)
                if (dark(x, y))
                    p.at(x, y) = {0, 0, 0, 255};
        Options o;
        o.stretch_width = c.stretch_width;
        o.stretch_height = c.stretch_height;
        const Made made = make(p, o);
        ASSERT_EQ(made.result, Result::ok);
        EXPECT_EQ(made.report.target_width, c.tw);
        EXPECT_EQ(made.report.target_height, c.th);
        // The source pixel (x, y) covers [x * tw, (x + 1) * tw) across and the
        // target pixel (i, j) [i * w, (i + 1) * w), in whole units.
        std::vector<std::vector<int>> expected(c.th, std::vector<int>(c.tw));
        for (std::uint32_t j = 0; j < c.th; ++j)
            for (std::uint32_t i = 0; i < c.tw; ++i) {
                unsigned long long black = 0;
                for (std::uint32_t y = j * c.h / c.th; y < c.h && y * c.th < (j + 1) * c.h; ++y)
                    for (std::uint32_t x = i * c.w / c.tw; x < c.w && x * c.tw < (i + 1) * c.w; ++x) {
                        if (!dark(x, y))
                            continue;
                        const auto overlap = [](unsigned long long a0, unsigned long long a1, unsigned long long b0,
                                                unsigned long long b1) { return std::min(a1, b1) - std::max(a0, b0); };
                        black += overlap(x * c.tw, (x + 1ull) * c.tw, i * c.w, (i + 1ull) * c.w) *
                                 overlap(y * c.th, (y + 1ull) * c.th, j * c.h, (j + 1ull) * c.h);
                    }
                expected[j][i] = black * 2 > 1ull * c.w * c.h;
            }
        EXPECT_EQ(made.ink, square_with(expected));
    }
    Options o;
    o.stretch_height = true;
    o.fit = true;
    EXPECT_EQ(make(TestPicture(4, 4, {0, 0, 0, 255}), o).result, Result::bad_options);
}

} // namespace

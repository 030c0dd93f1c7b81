// bmptable-prepare run as a user would, on pictures made by the real imaging
// tools (ImageMagick, netpbm, Pillow), then bmptable on its BASE.BMP: the
// table must list exactly the ink that a small model of the preparation
// rules, written here apart from the program, finds in the picture. Then the
// pictures broken in every way a user meets, and the file system refusing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

using Pixel = std::pair<int, int>;
constexpr int side = 256;

struct Rgba {
    std::uint8_t r, g, b, a;
};

// A picture in memory: what the tools are given, and what the model reads.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels;
    Rgba at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Picture make_picture(int w, int h, const std::function<Rgba(int, int)>& colour)
{
    Picture p{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels.push_back(colour(x, y));
    return p;
}

// ---- The model: luminance of the colour on white paper, the threshold,
// whole-factor scaling, placement.

struct Rules {
    double threshold = 0.5;
    bool invert = false;
    bool fit = false;
    bool center = false;
    int at_x = 0;
    int at_y = 0;
};

double luminance(Rgba c, bool invert)
{
    const double a = c.a / 255.0;
    auto on_paper = [&](int v) { return ((invert ? 255 - v : v) * a + 255 * (1 - a)) / 255.0; };
    return 0.2126 * on_paper(c.r) + 0.7152 * on_paper(c.g) + 0.0722 * on_paper(c.b);
}

// The square's ink for a picture whose size is a whole multiple or divisor
// of its size in the square.
std::set<Pixel> model_ink(const Picture& p, const Rules& rules)
{
    int tw = p.width;
    int th = p.height;
    if (p.width > side || p.height > side) {
        const int larger = std::max(p.width, p.height);
        tw = static_cast<int>(std::lround(p.width * 256.0 / larger));
        th = static_cast<int>(std::lround(p.height * 256.0 / larger));
    } else if (rules.fit) {
        const int k = std::min(side / p.width, side / p.height);
        tw *= k;
        th *= k;
    }
    const int left = rules.center ? (side - tw) / 2 : rules.at_x;
    const int top = rules.center ? (side - th) / 2 : rules.at_y;
    std::set<Pixel> ink;
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx) {
            double y = 0;
            if (tw < p.width) {
                const int k = p.width / tw;
                for (int j = 0; j < k; ++j)
                    for (int i = 0; i < k; ++i)
                        y += luminance(p.at(tx * k + i, ty * k + j), rules.invert);
                y /= k * k;
            } else {
                const int k = tw / p.width;
                y = luminance(p.at(tx / k, ty / k), rules.invert);
            }
            const int x = left + tx;
            const int row = top + ty;
            if (y < rules.threshold && x < side && row < side)
                ink.insert({x, row});
        }
    return ink;
}

// ---- Drawings.

constexpr Rgba black{0, 0, 0, 255};
constexpr Rgba white{255, 255, 255, 255};
constexpr Rgba none{0, 0, 0, 0};

// Ink: a triangle along the left edge widening downwards, a disc, and the
// top-right pixel, so a flip, a shift or a turn shows.
bool drawn(int x, int y, int w, int h)
{
    const double u = (x + 0.5) / w;
    const double v = (y + 0.5) / h;
    return u <= v / 2 || (u - 0.7) * (u - 0.7) + (v - 0.4) * (v - 0.4) < 0.04 || (x == w - 1 && y == 0);
}

// Dark colours and light ones, each far from 50 % once on white paper.
const Rgba darks[] = {black, {160, 30, 30, 255}, {20, 20, 120, 255}, {0, 0, 0, 200}};
const Rgba lights[] = {white, {255, 240, 150, 255}, none, {0, 0, 0, 60}, {200, 200, 255, 255}};

Picture colour_drawing(int w, int h)
{
    return make_picture(w, h, [&](int x, int y) {
        return drawn(x, y, w, h) ? darks[(x + y) % 4] : lights[(x * 7 + y) % 5];
    });
}

// Opaque and fully transparent colours only, for GIF.
Picture keyed_drawing(int w, int h)
{
    return make_picture(w, h, [&](int x, int y) {
        const Rgba ink[] = {black, {160, 30, 30, 255}};
        const Rgba paper[] = {white, none, {255, 240, 150, 255}};
        return drawn(x, y, w, h) ? ink[(x + y) % 2] : paper[(x + y) % 3];
    });
}

Picture black_and_white(int w, int h)
{
    return make_picture(w, h, [&](int x, int y) { return drawn(x, y, w, h) ? black : white; });
}

Picture greys(int w, int h)
{
    return make_picture(w, h, [&](int x, int y) {
        const auto g = static_cast<std::uint8_t>(drawn(x, y, w, h) ? (x + y) % 3 * 40 : 180 + (x * 3 + y) % 4 * 25);
        return Rgba{g, g, g, 255};
    });
}

// ---- Running the tools and the programs.

// Writes the picture as raw RGBA and has ImageMagick convert it to the
// file named, with its options before the name.
void imagemagick(const Picture& p, const std::string& options, const std::string& file)
{
    std::string bytes;
    for (const Rgba c : p.pixels)
        bytes += {static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b), static_cast<char>(c.a)};
    write_file("source.rgba", bytes);
    const std::string command = "convert -size " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                                " -depth 8 rgba:source.rgba " + options + " " + quoted(file);
    ASSERT_EQ(shell_status(command), 0) << command;
    fs::remove("source.rgba");
}

struct PrepareRun {
    int status;
    std::string errors;
};

PrepareRun prepare_run(const std::string& arguments)
{
    const int status = shell_status("\"" PREPARE_PATH "\" " + arguments + " 2> errors.out > output.out");
    return {status, read_file("errors.out")};
}

// The table bmptable writes from BASE.BMP, as a set of pixels.
std::set<Pixel> table_of(const std::string& base)
{
    const int status = shell_status(bmptable_command(quoted(base)) + " > console.out");
    EXPECT_EQ(status, 0);
    const std::vector<Pixel> entries = table_entries(read_file(base + ".C"));
    return {entries.begin(), entries.end()};
}

std::string describe(const std::set<Pixel>& a, const std::set<Pixel>& b)
{
    std::ostringstream out;
    int shown = 0;
    for (const Pixel& p : a)
        if (b.count(p) == 0 && shown++ < 5)
            out << " (" << p.first << "," << p.second << ")";
    return out.str();
}

class Prepare : public EndToEnd {
protected:
    // Prepares file as BASE with the options and checks bmptable's table
    // against the model's ink.
    void expect_table(const std::string& file, const std::string& options, const std::set<Pixel>& expected)
    {
        fs::remove("BASE.BMP");
        const PrepareRun r = prepare_run(options + " " + quoted(file) + " BASE");
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(fs::file_size("BASE.BMP"), 8254u);
        const std::set<Pixel> table = table_of("BASE");
        EXPECT_EQ(table.size(), expected.size()) << file << ' ' << options;
        EXPECT_TRUE(table == expected) << file << ' ' << options << ": in the table only:" << describe(table, expected)
                                       << "; in the model only:" << describe(expected, table);
        EXPECT_NE(r.errors.find(std::to_string(expected.size()) + " pixels of ink"), std::string::npos) << r.errors;
        // bmptable prints its report and no warning for the bitmap.
        EXPECT_EQ(read_file("console.out").find("\x81\x49"), std::string::npos);
    }
};

TEST_F(Prepare, PngPicturesOfEveryKindGiveTheModelsInk)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    struct Case {
        const char* what;
        Picture picture;
        const char* options;
    };
    const Case cases[] = {
        {"RGBA, 8 bits, semi-transparent", colour_drawing(200, 150), "PNG32:"},
        {"transparent background, palette", keyed_drawing(120, 256), "PNG8:"},
        {"RGB", black_and_white(256, 256), "PNG24:"},
        {"16-bit grey", greys(100, 80), "-colorspace Gray -depth 16 -define png:color-type=0 PNG:"},
        {"16-bit RGBA", colour_drawing(64, 64), "-depth 16 PNG64:"},
        {"interlaced", colour_drawing(97, 61), "-interlace PNG PNG32:"},
        {"1-bit grey", black_and_white(50, 50), "-colorspace Gray -depth 1 -define png:color-type=0 -define png:bit-depth=1 PNG:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The options, then the format that goes before the file's name.
        const std::string options = c.options;
        const std::size_t last = options.rfind(' ');
        const std::string format = last == std::string::npos ? options : options.substr(last + 1);
        imagemagick(c.picture, last == std::string::npos ? "" : options.substr(0, last), format + "picture.png");
        expect_table("picture.png", "", model_ink(c.picture, {}));
    }
}

TEST_F(Prepare, APaletteWithWhiteFirstIsReadByItsColours)
{
    SKIP_UNLESS_INSTALLED(tools::pillow);
    // Index 0 white, 1 black, 2 transparent: the table must list the black.
    const std::string script =
        "from PIL import Image\n"
        "im = Image.new('P', (64, 48), 0)\n"
        "im.putpalette([255, 255, 255, 0, 0, 0, 0, 0, 0])\n"
        "for y in range(48):\n"
        "    for x in range(64):\n"
        "        im.putpixel((x, y), 1 if x <= (y + 0.5) / 48 * 32 else (2 if x > 48 else 0))\n"
        "im.save('white-first.png', transparency=2)\n"
        "im.convert('1').save('white-first.bmp')\n";
    write_file("make.py", script);
    ASSERT_EQ(shell_status("/usr/bin/python3 make.py"), 0);
    const Picture p = make_picture(64, 48, [](int x, int y) {
        return x <= (y + 0.5) / 48 * 32 ? black : x > 48 ? none : white;
    });
    expect_table("white-first.png", "", model_ink(p, {}));
    // Pillow's 1-bit conversion drops the transparency: index 2 is black.
    const Picture flat = make_picture(64, 48, [&](int x, int y) { return p.at(x, y).a == 0 ? black : p.at(x, y); });
    expect_table("white-first.bmp", "", model_ink(flat, {}));
}

TEST_F(Prepare, ASpriteIsPlacedCentredOrScaledUpSharp)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    const Picture sprite = keyed_drawing(32, 20);
    imagemagick(sprite, "", "PNG32:sprite.png");
    struct Case {
        const char* options;
        Rules rules;
    };
    const Case cases[] = {
        {"", {}},
        {"--center", {.center = true}},
        {"--at 230,250", {.at_x = 230, .at_y = 250}},
        {"--fit", {.fit = true}},
        {"--fit --center", {.fit = true, .center = true}},
        {"--threshold 10", {.threshold = 0.10}},
        {"--invert --threshold 30", {.threshold = 0.30, .invert = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        expect_table("sprite.png", c.options, model_ink(sprite, c.rules));
    }
}

// The picture turned clockwise by degrees, then mirrored left to right with
// h and top to bottom with v.
Picture turned(const Picture& p, int degrees, bool h, bool v)
{
    Picture out = p;
    for (int turn = 0; turn < degrees / 90; ++turn) {
        const Picture before = out;
        out = make_picture(before.height, before.width,
                           [&](int x, int y) { return before.at(y, before.height - 1 - x); });
    }
    const Picture before = out;
    return make_picture(out.width, out.height, [&](int x, int y) {
        return before.at(h ? before.width - 1 - x : x, v ? before.height - 1 - y : y);
    });
}

TEST_F(Prepare, TurnsFlipsStretchesAndTheBackgroundGiveTheModelsInk)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    const Picture drawing = colour_drawing(40, 24);
    imagemagick(drawing, "", "PNG32:drawing.png");
    struct Turn {
        const char* options;
        int degrees;
        bool h, v;
    };
    const Turn turns[] = {{"--rotate=90", 90, false, false},
                          {"--rotate 180", 180, false, false},
                          {"--rotate=270 --center", 270, false, false},
                          {"--flip=h", 0, true, false},
                          {"--flip v", 0, false, true},
                          {"--flip=hv --rotate=90 --fit", 90, true, true}};
    for (const Turn& t : turns) {
        SCOPED_TRACE(t.options);
        const std::string options = t.options;
        const Rules rules{.fit = options.find("--fit") != std::string::npos,
                          .center = options.find("--center") != std::string::npos};
        expect_table("drawing.png", t.options, model_ink(turned(drawing, t.degrees, t.h, t.v), rules));
    }

    // On black, a transparent pixel is ink; the rest is its colour laid on black.
    const Picture on_black = make_picture(drawing.width, drawing.height, [&](int x, int y) {
        const Rgba c = drawing.at(x, y);
        const auto over = [&](int v) { return static_cast<std::uint8_t>(std::lround(v * c.a / 255.0)); };
        return Rgba{over(c.r), over(c.g), over(c.b), 255};
    });
    expect_table("drawing.png", "--background=black", model_ink(on_black, {}));

    // Stretched by whole factors, a factor for each side: each pixel a block.
    const Picture small = black_and_white(64, 32);
    imagemagick(small, "", "PNG24:small.png");
    struct Stretch {
        const char* option;
        int kx, ky;
        const char* words;
    };
    const Stretch stretches[] = {{"--stretch", 4, 8, "stretched 64 x 32 to 256 x 256"},
                                 {"--stretch-width --center", 4, 1, "stretched 64 x 32 to 256 x 32"},
                                 {"--stretch-height", 1, 8, "stretched 64 x 32 to 64 x 256"}};
    for (const Stretch& st : stretches) {
        SCOPED_TRACE(st.option);
        const Picture blocks =
            make_picture(64 * st.kx, 32 * st.ky, [&](int x, int y) { return small.at(x / st.kx, y / st.ky); });
        const std::string option = st.option;
        expect_table("small.png", option, model_ink(blocks, {.center = option.find("--center") != std::string::npos}));
        EXPECT_NE(prepare_run("--force " + option + " small.png BASE").errors.find(st.words), std::string::npos);
    }
    const PrepareRun r = prepare_run("--force --rotate=90 --flip=h --dither=bayer drawing.png BASE");
    EXPECT_NE(r.errors.find("rotated 90 degrees clockwise, flipped left to right: 24 x 40\n"), std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find("threshold 50%, dithered by the 8 x 8 Bayer matrix: "), std::string::npos) << r.errors;
}

TEST_F(Prepare, ALargerPictureIsScaledDownByTheAverageOfEachBlock)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    // Every 2 x 2 block holds 0 to 4 black pixels: ink from 3 on.
    const Picture blocks = make_picture(512, 384, [](int x, int y) {
        const int n = (x / 2 * 3 + y / 2) % 5;
        return (x % 2) + 2 * (y % 2) < n ? black : white;
    });
    imagemagick(blocks, "", "PNG24:blocks.png");
    expect_table("blocks.png", "", model_ink(blocks, {}));
    expect_table("blocks.png", "--center --threshold 51", model_ink(blocks, {.threshold = 0.51, .center = true}));
    const Picture drawing = colour_drawing(1024, 512);
    imagemagick(drawing, "", "PNG32:drawing.png");
    expect_table("drawing.png", "", model_ink(drawing, {}));
}

TEST_F(Prepare, GifBmpAndNetpbmPicturesGiveTheModelsInk)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    SKIP_UNLESS_INSTALLED(tools::netpbm);
    const Picture keyed = keyed_drawing(150, 100);
    const Picture colour = colour_drawing(120, 90);
    const Picture bw = black_and_white(256, 256);
    const Picture four = make_picture(100, 70, [&](int x, int y) {
        const Rgba c = colour_drawing(100, 70).at(x, y);
        return c.a == 255 ? c : white;
    });
    const Picture grey = greys(90, 70);
    const Picture opaque = make_picture(80, 80, [&](int x, int y) {
        const Rgba c = colour_drawing(80, 80).at(x, y);
        return c.a == 255 ? c : white;
    });
    struct Case {
        const Picture& picture;
        const char* options;
        // ImageMagick's name of the file, with the format before it.
        const char* output;
        // A BMP's bits per pixel, 0 for any; and for a raw netpbm file, its
        // plain form made by pnmtoplainpnm.
        int bits = 0;
        const char* plain = nullptr;
    };
    const Case cases[] = {
        {keyed, "", "picture.gif"},
        {keyed, "-interlace GIF", "interlaced.gif"},
        {colour, "", "v5.bmp"}, // ImageMagick's own: a V5 header, bit fields with alpha
        {bw, "-alpha off -type TrueColor", "BMP3:24.bmp"},
        {bw, "-monochrome", "BMP3:1.bmp"},
        {four, "-alpha off +dither -colors 8 -type Palette", "BMP3:4.bmp", 4},
        {four, "-alpha off -define bmp:subtype=RGB565", "BMP:565.bmp", 16},
        {bw, "", "raw.pbm", 0, "plain.pbm"},
        {grey, "", "raw.pgm", 0, "plain.pgm"},
        {opaque, "-alpha off", "raw.ppm", 0, "plain.ppm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        imagemagick(c.picture, c.options, c.output);
        const std::string output = c.output;
        const std::string file = output.substr(output.rfind(':') + 1);
        if (c.bits != 0) {
            EXPECT_EQ(read_file(file)[28], c.bits) << "a " << c.bits << "-bit BMP";
        }
        expect_table(file, "", model_ink(c.picture, {}));
        if (c.plain) {
            ASSERT_EQ(shell_status("pnmtoplainpnm " + file + " > " + c.plain), 0);
            expect_table(c.plain, "", model_ink(c.picture, {}));
        }
    }
    // Top-down: ImageMagick's bitmap of the picture upside down, its height
    // made negative.
    imagemagick(bw, "-flip -alpha off -type TrueColor", "BMP3:flipped.bmp");
    std::string top_down = read_file("flipped.bmp");
    top_down.replace(22, 4, std::string("\x00\xff\xff\xff", 4)); // -256
    write_file("top-down.bmp", top_down);
    expect_table("top-down.bmp", "", model_ink(bw, {}));
    // From standard input, the same bytes as from the file, every time.
    ASSERT_EQ(prepare_run("--force picture.gif BASE").status, 0);
    const std::string from_file = read_file("BASE.BMP");
    fs::remove("BASE.BMP");
    ASSERT_EQ(prepare_run("- BASE < picture.gif").status, 0);
    EXPECT_EQ(read_file("BASE.BMP"), from_file);
    ASSERT_EQ(prepare_run("--force - BASE < picture.gif").status, 0);
    EXPECT_EQ(read_file("BASE.BMP"), from_file);
}

// A picture file as ImageMagick decodes it (its first frame, after the
// options), for the model; an empty picture when ImageMagick does not read it.
Picture decoded_by_imagemagick(const std::string& file, const std::string& options = "")
{
    Picture p;
    if (shell_status("convert " + quoted(file + "[0]") + " " + options +
                     " -format '%w %h' -write info:size.txt -depth 8 rgba:pixels.rgba 2> /dev/null") != 0 ||
        std::sscanf(read_file("size.txt").c_str(), "%d %d", &p.width, &p.height) != 2)
        return {};
    const std::string bytes = read_file("pixels.rgba");
    if (bytes.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4)
        return {};
    for (std::size_t i = 0; i < bytes.size(); i += 4)
        p.pixels.push_back({static_cast<std::uint8_t>(bytes[i]), static_cast<std::uint8_t>(bytes[i + 1]),
                            static_cast<std::uint8_t>(bytes[i + 2]), static_cast<std::uint8_t>(bytes[i + 3])});
    return p;
}

// A picture file as Pillow decodes it, for the model; an empty picture when
// Pillow does not read it.
Picture decoded_by_pillow(const std::string& file)
{
    write_file("pillow.py", "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGBA')\n"
                            "open('size.txt', 'w').write('%d %d' % im.size)\nopen('pixels.rgba', 'wb')"
                            ".write(im.tobytes())\n");
    Picture p;
    if (shell_status("/usr/bin/python3 pillow.py " + quoted(file) + " 2> /dev/null") != 0 ||
        std::sscanf(read_file("size.txt").c_str(), "%d %d", &p.width, &p.height) != 2)
        return {};
    const std::string bytes = read_file("pixels.rgba");
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        p.pixels.push_back({static_cast<std::uint8_t>(bytes[i]), static_cast<std::uint8_t>(bytes[i + 1]),
                            static_cast<std::uint8_t>(bytes[i + 2]), static_cast<std::uint8_t>(bytes[i + 3])});
    return p;
}

TEST_F(Prepare, EveryGoodBmpOfTheSuiteIsReadAsPillowOrImageMagickReadsItAndNoneBreaksIt)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    SKIP_UNLESS_INSTALLED(tools::pillow);
    // Where the two differ, each errs on a few of the suite's files (Pillow's
    // RLE4 runs, ImageMagick's 16-bit colours, taken up to 8 bits by
    // repeating their bits where Pillow and this program scale them), so a
    // good file reads as one of them.
    int read = 0;
    for (const char* kind : {"g", "q", "b", "x"})
        for (const auto& entry : fs::directory_iterator(fs::path(BMPSUITE_PATH) / kind)) {
            const std::string name = entry.path().filename().string();
            SCOPED_TRACE(std::string(kind) + "/" + name);
            fs::remove("BASE.BMP");
            const PrepareRun r = prepare_run(quoted(entry.path().string()) + " BASE");
            ASSERT_TRUE(r.status == 0 || r.status == 2) << r.status << ": " << r.errors;
            if (r.status == 2) {
                EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
                EXPECT_FALSE(fs::exists("BASE.BMP"));
                EXPECT_NE(std::string(kind), "g") << r.errors;
                continue;
            }
            EXPECT_EQ(fs::file_size("BASE.BMP"), 8254u);
            if (std::string(kind) != "g")
                continue;
            const std::set<Pixel> table = table_of("BASE");
            const Picture by_pillow = decoded_by_pillow(entry.path().string());
            const Picture by_imagemagick = decoded_by_imagemagick(entry.path().string());
            ASSERT_GT(by_imagemagick.width, 0);
            EXPECT_TRUE((by_pillow.width > 0 && table == model_ink(by_pillow, {})) ||
                        table == model_ink(by_imagemagick, {}));
            ++read;
        }
    EXPECT_EQ(read, 27);
}

// Bitmaps of the kinds the tools write, made by them here, each as Pillow
// reads it.
TEST_F(Prepare, BmpsOfEveryToolAndKindGivePillowsInk)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    SKIP_UNLESS_INSTALLED(tools::netpbm);
    SKIP_UNLESS_INSTALLED(tools::pillow);
    const Picture grey = greys(120, 90);
    imagemagick(grey, "-alpha off", "grey.png");
    const Picture colour = make_picture(100, 70, [&](int x, int y) {
        const Rgba c = colour_drawing(100, 70).at(x, y);
        return c.a == 255 ? c : white;
    });
    imagemagick(colour, "-alpha off", "colour.png");
    imagemagick(colour, "-alpha off", "colour.ppm");
    const Picture bw = black_and_white(200, 150);
    imagemagick(bw, "-alpha off", "bw.pbm");
    write_file("save.py", "import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).convert(sys.argv[2])"
                          ".save(sys.argv[3])\n");
    struct Case {
        const char* command;
        const char* file;
        // The bits per pixel and the compression the tool chose.
        int bits;
        int compression;
    };
    const Case cases[] = {
        // ImageMagick's own choice for a few greys: RLE8.
        {"convert grey.png default.bmp", "default.bmp", 8, 1},
        {"convert grey.png -type palette palette.bmp", "palette.bmp", 4, 0},
        {"convert colour.png BMP2:os2.bmp", "os2.bmp", 4, 0},
        {"convert colour.png -type TrueColor BMP2:os2-24.bmp", "os2-24.bmp", 24, 0},
        {"convert grey.png -type palette -compress RLE BMP3:rle8.bmp", "rle8.bmp", 8, 1},
        {"convert colour.png -colors 8 -type palette BMP3:four.bmp", "four.bmp", 4, 0},
        {"convert colour.png -type TrueColor -define bmp:subtype=RGB565 BMP:565.bmp", "565.bmp", 16, 3},
        {"convert colour.png -alpha on BMP:v5.bmp", "v5.bmp", 32, 3},
        {"/usr/bin/python3 save.py grey.png 1 pillow1.bmp", "pillow1.bmp", 1, 0},
        {"/usr/bin/python3 save.py grey.png L pillow8.bmp", "pillow8.bmp", 8, 0},
        {"/usr/bin/python3 save.py colour.png P pillowp.bmp", "pillowp.bmp", 8, 0},
        {"/usr/bin/python3 save.py colour.png RGB pillow24.bmp", "pillow24.bmp", 24, 0},
        {"ppmtobmp -bpp 1 bw.pbm > netpbm1.bmp", "netpbm1.bmp", 1, 0},
        {"ppmtobmp -bpp 24 colour.ppm > netpbm24.bmp", "netpbm24.bmp", 24, 0},
        {"ppmtobmp -os2 colour.ppm > netpbmos2.bmp", "netpbmos2.bmp", 4, 0},
        {"ppmtobmp -os2 -bpp 24 colour.ppm > netpbmos2-24.bmp", "netpbmos2-24.bmp", 24, 0},
        {"ppmtobmp -os2 -bpp 1 bw.pbm > netpbmos2-1.bmp", "netpbmos2-1.bmp", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(shell_status(std::string(c.command) + " 2> /dev/null"), 0);
        const std::string made = read_file(c.file);
        const bool os2 = made[14] == 12;
        EXPECT_EQ(static_cast<unsigned char>(made[os2 ? 24 : 28]), c.bits);
        EXPECT_EQ(os2 ? 0 : static_cast<unsigned char>(made[30]), c.compression);
        const Picture by_pillow = decoded_by_pillow(c.file);
        ASSERT_GT(by_pillow.width, 0);
        fs::remove("BASE.BMP");
        const PrepareRun r = prepare_run(std::string(c.file) + " BASE");
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(describe(table_of("BASE"), model_ink(by_pillow, {})), "");
    }
}

// Icons and cursors: the entry with the most pixels, a PNG or a BMP whose
// AND mask is its transparency, each as Pillow reads it.
TEST_F(Prepare, IconsAndCursorsGiveTheInkOfTheirLargestPicture)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    SKIP_UNLESS_INSTALLED(tools::pillow);
    const Picture keyed = keyed_drawing(48, 48);
    imagemagick(keyed, "", "PNG32:drawing.png");
    imagemagick(make_picture(16, 16, [](int, int) { return black; }), "", "PNG32:small.png");
    // An 8-bit entry with a mask, as Windows' own icons hold them: Pillow's
    // BMP of the drawing, its height doubled, and the mask of its keyed pixels.
    write_file("icon.py", R"py(import struct
from io import BytesIO
from PIL import Image
im = Image.open("drawing.png")
dib = BytesIO()
im.convert("RGB").convert("P").save(dib, "BMP")
dib = bytearray(dib.getvalue()[14:])
dib[8:12] = struct.pack("<i", 2 * im.height)
alpha = im.getchannel("A")
for y in reversed(range(im.height)):
    row = bytearray(8)
    for x in range(im.width):
        if alpha.getpixel((x, y)) < 128:
            row[x // 8] |= 0x80 >> (x % 8)
    dib += row
for kind, name in ((1, "mask.ico"), (2, "mask.cur")):
    with open(name, "wb") as f:
        f.write(struct.pack("<HHH", 0, kind, 1) + struct.pack("<BBBBHHII", 48, 48, 0, 0, 1, 8, len(dib), 22) + dib)
)py");
    ASSERT_EQ(shell_status("/usr/bin/python3 icon.py"), 0);
    ASSERT_EQ(shell_status("convert small.png drawing.png -compress none bmp.ico"), 0);
    ASSERT_EQ(shell_status("convert small.png drawing.png -define icon:auto-resize=48,16 png.ico"), 0);
    for (const char* file : {"mask.ico", "mask.cur", "bmp.ico", "png.ico"}) {
        SCOPED_TRACE(file);
        const Picture by_pillow = decoded_by_pillow(file);
        ASSERT_EQ(by_pillow.width, 48);
        fs::remove("BASE.BMP");
        const PrepareRun r = prepare_run(std::string(file) + " BASE");
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(describe(table_of("BASE"), model_ink(by_pillow, {})), "");
    }
}

// Pixels a run-length stream leaves unset are paper; indexes past a short
// colour table read as black, with a warning.
TEST_F(Prepare, UnsetRunsArePaperAndMissingColoursBlackWithAWarning)
{
    // 8 x 2, 8 bits, RLE8: the top row (stored last) two pixels of index 1,
    // then the end of the bitmap; the bottom row is never set.
    const auto le = [](std::uint32_t v, int n) {
        std::string b;
        for (int i = 0; i < n; ++i)
            b += static_cast<char>(v >> (8 * i) & 0xFFu);
        return b;
    };
    const auto bmp = [&](std::uint32_t compression, std::uint32_t colours, const std::string& pixels) {
        const std::uint32_t offset = 54 + 4 * colours;
        return "BM" + le(offset + static_cast<std::uint32_t>(pixels.size()), 4) + le(0, 4) + le(offset, 4) +
               le(40, 4) + le(8, 4) + le(2, 4) + le(1, 2) + le(8, 2) + le(compression, 4) +
               le(static_cast<std::uint32_t>(pixels.size()), 4) + le(0, 4) + le(0, 4) + le(colours, 4) + le(0, 4) +
               std::string("\xff\xff\xff\0\0\0\0\0", 4 * colours) + pixels;
    };
    write_file("runs.bmp", bmp(1, 2, std::string("\0\0\x02\x01\0\x01", 6)));
    const PrepareRun runs = prepare_run("runs.bmp BASE");
    ASSERT_EQ(runs.status, 0) << runs.errors;
    EXPECT_EQ(table_of("BASE"), (std::set<Pixel>{{0, 0}, {1, 0}}));
    // Index 1 of a table of one colour, twice: the same black each time.
    write_file("short.bmp", bmp(0, 1, std::string("\x01\0\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0", 16)));
    for (int time = 0; time < 2; ++time) {
        const PrepareRun r = prepare_run("--force short.bmp BASE");
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_NE(r.errors.find("bmptable-prepare: warning: some pixels index past the colour table of 1 colour; "
                                "they were read as black\n"),
                  std::string::npos)
            << r.errors;
        EXPECT_EQ(table_of("BASE"), (std::set<Pixel>{{0, 0}, {1, 0}, {0, 1}}));
    }
}

// The JPEG's ink against the model's, away from the edges between ink and
// paper: a pixel of the square whose 5 x 5 neighbourhood is all ink or all
// paper in the model must match; pixels nearer an edge may differ, JPEG
// being lossy.
void expect_jpeg_table(const std::set<Pixel>& table, const std::set<Pixel>& model)
{
    int checked = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool ink = model.count({x, y}) != 0;
            bool uniform = true;
            for (int j = -2; j <= 2 && uniform; ++j)
                for (int i = -2; i <= 2 && uniform; ++i)
                    uniform = (model.count({x + i, y + j}) != 0) == ink || x + i < 0 || y + j < 0 || x + i >= side ||
                              y + j >= side;
            if (!uniform)
                continue;
            ++checked;
            ASSERT_EQ(table.count({x, y}) != 0, ink) << x << ',' << y;
        }
    EXPECT_GT(checked, side * side / 2);
}

TEST_F(Prepare, JpegPicturesMatchTheModelAwayFromEdgesAndStandUpright)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    const Picture big = make_picture(1024, 768, [](int x, int y) {
        return drawn(x, y, 1024, 768) ? Rgba{30, 30, 80, 255} : Rgba{240, 230, 200, 255};
    });
    const Picture small = make_picture(200, 120, [](int x, int y) { return drawn(x, y, 200, 120) ? black : white; });
    struct Case {
        const char* what;
        const Picture& picture;
        const char* options;
    };
    const Case cases[] = {
        {"baseline colour, reduced at decoding", big, "-quality 92"},
        {"progressive", big, "-quality 92 -interlace JPEG"},
        {"greyscale", small, "-colorspace Gray -quality 95"},
        {"CMYK", small, "-colorspace CMYK -quality 95"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        imagemagick(c.picture, c.options, "picture.jpg");
        fs::remove("BASE.BMP");
        const PrepareRun r = prepare_run("picture.jpg BASE");
        ASSERT_EQ(r.status, 0) << r.errors;
        expect_jpeg_table(table_of("BASE"), model_ink(c.picture, {}));
    }
    // Stored turned or mirrored, with the EXIF orientation that puts it
    // upright as a browser shows it; Pillow writes the tag.
    SKIP_UNLESS_INSTALLED(tools::pillow);
    imagemagick(small, "", "PNG24:small.png");
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open('small.png').convert('RGB')\n"
        "orientation = int(sys.argv[1])\n"
        "stored = im.transpose({2: Image.FLIP_LEFT_RIGHT, 3: Image.ROTATE_180, 4: Image.FLIP_TOP_BOTTOM,\n"
        "                       5: Image.TRANSPOSE, 6: Image.ROTATE_90, 7: Image.TRANSVERSE,\n"
        "                       8: Image.ROTATE_270}[orientation])\n"
        "exif = Image.Exif()\n"
        "exif[0x0112] = orientation\n"
        "stored.save('turned.jpg', quality=95, exif=exif)\n";
    write_file("turn.py", script);
    for (int orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE("EXIF orientation " + std::to_string(orientation));
        ASSERT_EQ(shell_status("/usr/bin/python3 turn.py " + std::to_string(orientation)), 0);
        fs::remove("BASE.BMP");
        const PrepareRun r = prepare_run("turned.jpg BASE");
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_NE(r.errors.find("upright"), std::string::npos) << r.errors;
        // The size reported is the upright one, whether the stored one is turned or not.
        EXPECT_NE(r.errors.find("JPEG, 200 x 120,"), std::string::npos) << r.errors;
        expect_jpeg_table(table_of("BASE"), model_ink(small, {}));
    }
    // The file is read 64 KB at a time: an EXIF block that starts near the
    // end of the first is read whole all the same, after a comment that
    // fills the rest.
    std::string jpg = read_file("turned.jpg");
    const std::size_t exif = jpg.find("\xff\xe1");
    ASSERT_NE(exif, std::string::npos);
    const std::size_t padding = 65530 - exif - 4;
    jpg.insert(exif, std::string("\xff\xfe") + static_cast<char>((padding + 2) >> 8) +
                         static_cast<char>((padding + 2) & 0xff) + std::string(padding, ' '));
    write_file("turned.jpg", jpg);
    fs::remove("BASE.BMP");
    const PrepareRun r = prepare_run("turned.jpg BASE");
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_NE(r.errors.find("JPEG, 200 x 120, colour, baseline, turned a quarter turn anticlockwise"),
              std::string::npos)
        << r.errors;
    expect_jpeg_table(table_of("BASE"), model_ink(small, {}));
}

// Whether two pictures have the same pixels, every fully transparent one
// alike whatever its colour.
bool same_pixels(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height)
        return false;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const Rgba p = a.pixels[i];
        const Rgba q = b.pixels[i];
        if (p.a != q.a || (p.a != 0 && (p.r != q.r || p.g != q.g || p.b != q.b)))
            return false;
    }
    return true;
}

// The WebP, TIFF and XPM files the tools write, each read as ImageMagick
// reads it (and, where the format keeps every pixel, as the source is).
TEST_F(Prepare, WebpTiffAndXpmPicturesGiveTheInkOfImageMagicksReading)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    SKIP_UNLESS_INSTALLED(tools::webp);
    SKIP_UNLESS_INSTALLED(tools::tiffcp);
    const Picture opaque = make_picture(120, 90, [&](int x, int y) {
        const Rgba c = colour_drawing(120, 90).at(x, y);
        return c.a == 255 ? c : white;
    });
    struct Case {
        const char* file;
        Picture source;
        // Makes file from source.png; the second picture, when there is one,
        // is second.png.
        const char* command;
        bool lossless;
    };
    const Case cases[] = {
        {"lossless.webp", colour_drawing(150, 100), "cwebp -quiet -lossless -exact source.png -o lossless.webp", true},
        {"lossy.webp", black_and_white(256, 256), "cwebp -quiet -q 90 source.png -o lossy.webp", false},
        {"alpha.webp", colour_drawing(100, 70), "cwebp -quiet -q 95 -alpha_q 100 source.png -o alpha.webp", false},
        {"animated.webp", colour_drawing(64, 48),
         "convert source.png -negate second.png && img2webp -lossless source.png second.png -o animated.webp",
         true},
        {"g4.tif", black_and_white(512, 300), "convert source.png -monochrome -compress Group4 g4.tif", true},
        {"g3.tif", black_and_white(97, 61),
         "convert source.png -monochrome -compress Group4 g4.tif && tiffcp -c g3:2d g4.tif g3.tif", true},
        {"grey.tif", greys(90, 70), "convert source.png -colorspace Gray -compress LZW grey.tif", true},
        {"palette.tif", opaque, "convert source.png -alpha off -type Palette palette.tif", true},
        {"rgb.tif", opaque, "convert source.png -alpha off -compress Zip rgb.tif", true},
        {"rgba16.tif", colour_drawing(64, 64), "convert source.png -depth 16 -compress Zip rgba16.tif", false},
        {"tiled.tif", colour_drawing(70, 50),
         "convert source.png -depth 16 rgba16.tif && tiffcp -t -w 16 -l 16 rgba16.tif tiled.tif", false},
        {"pages.tif", black_and_white(80, 60), "convert source.png -negate second.png && convert source.png "
                                               "second.png -compress Group4 pages.tif", true},
        {"picture.xpm", keyed_drawing(120, 80), "convert source.png picture.xpm", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        imagemagick(c.source, "", "PNG32:source.png");
        ASSERT_EQ(shell_status(std::string(c.command) + " > /dev/null 2>&1"), 0) << c.command;
        const Picture decoded = decoded_by_imagemagick(c.file);
        ASSERT_EQ(decoded.width, c.source.width) << "ImageMagick reads the file";
        if (c.lossless) {
            EXPECT_TRUE(same_pixels(decoded, c.source)) << "ImageMagick reads the source's pixels";
        }
        expect_table(c.file, "", model_ink(decoded, {}));
    }
    // The orientation tag: the picture stands as ImageMagick's -auto-orient
    // turns it.
    const Picture bw = black_and_white(90, 60);
    imagemagick(bw, "", "PNG32:source.png");
    for (const char* orientation :
         {"TopRight", "BottomRight", "BottomLeft", "LeftTop", "RightTop", "RightBottom", "LeftBottom"}) {
        SCOPED_TRACE(orientation);
        ASSERT_EQ(shell_status(std::string("convert source.png -orient ") + orientation +
                               " -compress Group4 oriented.tif"),
                  0);
        const Picture upright = decoded_by_imagemagick("oriented.tif", "-auto-orient");
        ASSERT_GT(upright.width, 0);
        expect_table("oriented.tif", "", model_ink(upright, {}));
    }
    // XPM colours by name, each far from the threshold on one side; None
    // is the paper.
    write_file("named.xpm", "/* XPM */\nstatic char *named[] = {\n\"4 2 4 1\",\n\". c None\",\n"
                            "\"g c gray\",\n\"d c DarkSlateGray\",\n\"w c #F0F0F0\",\n\"dg.w\",\n\"w.gd\"};\n");
    const Picture named = decoded_by_imagemagick("named.xpm");
    ASSERT_EQ(named.width, 4);
    EXPECT_EQ(named.at(1, 0).r, 190) << "gray is X11's gray";
    expect_table("named.xpm", "", model_ink(named, {}));
}

// SVG drawn by librsvg at the size that fits the square, as rsvg-convert
// draws it at that size; other files it names are never read.
TEST_F(Prepare, SvgDrawingsAreDrawnToFitTheSquareAndReadNothingElse)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    SKIP_UNLESS_INSTALLED(tools::rsvg_convert);
    const std::string shapes =
        R"(<rect x="2" y="2" width="20" height="8" fill="#102030"/><rect x="30" y="4" width="12" height="16" )"
        R"(fill="red" fill-opacity="0.3"/><rect x="4" y="14" width="16" height="8" fill="black" opacity="0.8"/>)";
    struct Case {
        const char* file;
        std::string svg;
        int width;
        int height;
    };
    const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" )";
    const Case cases[] = {
        {"small.svg", head + R"(width="48" height="24">)" + shapes + "</svg>", 256, 128},
        {"large.svg", head + R"(width="480pt" height="960pt" viewBox="0 0 48 96">)" + shapes + "</svg>", 128, 256},
        {"box.svg", "<?xml version=\"1.0\"?>\n" + head + R"(viewBox="0 0 48 48">)" + shapes + "</svg>", 256, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        write_file(c.file, c.svg);
        ASSERT_EQ(shell_status("rsvg-convert -w " + std::to_string(c.width) + " -h " + std::to_string(c.height) +
                               " " + c.file + " -o reference.png"),
                  0);
        const Picture reference = decoded_by_imagemagick("reference.png");
        ASSERT_EQ(reference.width, c.width);
        expect_table(c.file, "", model_ink(reference, {}));
    }
    // A drawing that refers to a black picture beside it, by a relative
    // and by an absolute name: drawn without it.
    imagemagick(make_picture(48, 24, [](int, int) { return black; }), "", "PNG32:black.png");
    const std::string absolute = fs::absolute("black.png").string();
    write_file("outside.svg", head + R"(width="48" height="24"><image xlink:href="black.png" width="48" )"
                                     R"(height="24"/><image href="file://)" +
                                  absolute + R"(" width="48" height="24"/>)" + shapes + "</svg>");
    write_file("alone.svg", head + R"(width="48" height="24">)" + shapes + "</svg>");
    ASSERT_EQ(shell_status("rsvg-convert -w 256 -h 128 alone.svg -o reference.png"), 0);
    expect_table("outside.svg", "", model_ink(decoded_by_imagemagick("reference.png"), {}));
}

// ---- Failures: a message, the status, and nothing left behind.

std::set<std::string> folder_listing()
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.insert(entry.path().filename().string());
    return names;
}

// An SVG of a square of black, and XPMs whose colours need Pango's parser
// or not.
const std::string black_svg =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="4" height="4"/></svg>)";
std::string xpm_of(const std::string& colour)
{
    return "/* XPM */\nstatic char *p[] = {\n\"2 1 2 1\",\n\". c None\",\n\"# c " + colour + "\",\n\".#\"};\n";
}

// A black 8 x 8 sprite in each format whose library is loaded when needed
// (sprite.png, .tif, .webp, .jpg, .gif, .pgm), drawing.svg and hex.xpm.
void make_a_picture_of_each_format()
{
    ASSERT_EQ(shell_status("convert -size 8x8 xc:black sprite.png && convert sprite.png sprite.tif && "
                           "convert sprite.png sprite.webp && convert sprite.png sprite.jpg && "
                           "convert sprite.png sprite.gif && convert sprite.png sprite.pgm"),
              0);
    write_file("drawing.svg", black_svg);
    write_file("hex.xpm", xpm_of("#000000"));
}

// The libraries of every format but PNG (libjpeg, giflib, libnetpbm,
// libtiff, libwebp and libwebpdemux, libXpm, librsvg with cairo and GLib,
// and Pango) are loaded only by the runs that need them: bound at start,
// they made every run of the program several times slower. The loader's
// trace (LD_DEBUG) names every library a run loads, at start and later.
TEST_F(Prepare, LibrariesOfTheOptionalFormatsAreLoadedOnlyByTheRunsThatNeedThem)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    make_a_picture_of_each_format();
    write_file("x11.xpm", xpm_of("green"));
    const std::set<std::string> watched = {"libjpeg.so.62",       "libgif.so.7",      "libnetpbm.so.11",
                                           "libtiff.so.6",        "libwebp.so.7",     "libwebpdemux.so.2",
                                           "libXpm.so.4",         "librsvg-2.so.2",   "libcairo.so.2",
                                           "libgobject-2.0.so.0", "libglib-2.0.so.0", "libpango-1.0.so.0"};
    const struct {
        const char* file;
        std::set<std::string> loaded;
    } cases[] = {
        {"sprite.png", {}},
        {"sprite.jpg", {"libjpeg.so.62"}},
        {"sprite.gif", {"libgif.so.7"}},
        {"sprite.pgm", {"libnetpbm.so.11"}},
        // libtiff's own JPEG and WebP codecs need libjpeg and libwebp.
        {"sprite.tif", {"libtiff.so.6", "libjpeg.so.62", "libwebp.so.7"}},
        {"sprite.webp", {"libwebp.so.7", "libwebpdemux.so.2"}},
        {"x11.xpm", {"libXpm.so.4"}},
        {"hex.xpm", {"libXpm.so.4", "libpango-1.0.so.0", "libgobject-2.0.so.0", "libglib-2.0.so.0"}},
        // librsvg's GdkPixbuf, for the pictures a drawing may hold, needs
        // libjpeg.
        {"drawing.svg", {"librsvg-2.so.2", "libcairo.so.2", "libpango-1.0.so.0", "libgobject-2.0.so.0",
                         "libglib-2.0.so.0", "libjpeg.so.62"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove("BASE.BMP");
        const PrepareRun r = prepare_run(std::string("--quiet ") + c.file + " BASE");
        ASSERT_EQ(r.status, 0) << r.errors;
        // The quiet run says nothing: every line is the loader's.
        const int status = shell_status("LD_DEBUG=files \"" PREPARE_PATH "\" --quiet --force " + std::string(c.file) +
                                        " BASE 2> loader.out");
        ASSERT_EQ(status, 0);
        std::set<std::string> all;
        std::istringstream trace(read_file("loader.out"));
        for (std::string line; std::getline(trace, line);)
            if (const std::size_t at = line.find("file="); at != std::string::npos)
                all.insert(line.substr(at + 5, line.find(' ', at) - at - 5));
        EXPECT_TRUE(all.contains("libpng16.so.16")) << "the trace names the libraries bound at start";
        std::set<std::string> loaded;
        for (const std::string& name : all)
            if (watched.contains(name))
                loaded.insert(name);
        EXPECT_EQ(loaded, c.loaded);
    }
}

#ifdef FAIL_CALL_LIBRARY
// Without its library, a JPEG, a GIF, a Netpbm picture, a TIFF, a WebP, an
// SVG, an XPM, or an XPM whose colours need Pango, is refused as any picture
// that cannot be read, saying what is missing, what to install and how to
// convert the picture instead. fail_call makes the library missing: dlopen()
// numbered nth (0: every one) fails as the loader fails on a library not
// installed.
TEST_F(Prepare, APictureWhoseLibraryIsMissingIsRefusedSayingWhatToInstall)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    make_a_picture_of_each_format();
    // What the loader says of a library that is not there.
    const auto missing = [](const std::string& soname) {
        return "which needs a library that cannot be loaded (missing-" + soname +
               ": cannot open shared object file: No such file or directory); install the package ";
    };
    const std::string svg_advice = " or convert it first: rsvg-convert -o picture.png PICTURE";
    const std::string convert_advice = " or convert it first: convert PICTURE picture.png";
    const std::string webp_advice = " or convert it first: dwebp PICTURE -o picture.png";
    const struct {
        const char* file;
        int nth;
        std::string message;
    } cases[] = {
        {"sprite.jpg", 0, "a JPEG picture, " + missing("libjpeg.so.62") + "libjpeg62-turbo" + convert_advice},
        {"sprite.gif", 0, "a GIF picture, " + missing("libgif.so.7") + "libgif7" + convert_advice},
        {"sprite.pgm", 0, "a PNM picture (netpbm), " + missing("libnetpbm.so.11") + "libnetpbm11" + convert_advice},
        {"sprite.tif", 0, "a TIFF picture, " + missing("libtiff.so.6") + "libtiff6" + convert_advice},
        {"sprite.webp", 0, "a WebP picture, " + missing("libwebp.so.7") + "libwebp7" + webp_advice},
        {"sprite.webp", 2, "a WebP picture, " + missing("libwebpdemux.so.2") + "libwebpdemux2" + webp_advice},
        {"drawing.svg", 0, "an SVG drawing, " + missing("libglib-2.0.so.0") + "librsvg2-2" + svg_advice},
        {"drawing.svg", 4, "an SVG drawing, " + missing("librsvg-2.so.2") + "librsvg2-2" + svg_advice},
        {"hex.xpm", 0, "an XPM picture, " + missing("libXpm.so.4") + "libxpm4" + convert_advice},
        {"hex.xpm", 2, "an XPM picture, " + missing("libpango-1.0.so.0") + "libpango-1.0-0" + convert_advice},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", dlopen " + std::to_string(c.nth));
        const PrepareRun r = prepare_run("--quiet " + std::string(c.file) + " BASE");
        ASSERT_EQ(r.status, 0) << "the library is there: " << r.errors;
        fs::remove("BASE.BMP");
        const std::set<std::string> before = folder_listing();
        const int status = shell_status("ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" FAIL_CALL_LIBRARY
                                        " BMPTABLE_FAIL_CALL=dlopen BMPTABLE_FAIL_NTH=" +
                                        std::to_string(c.nth) + " \"" PREPARE_PATH "\" " + c.file +
                                        " BASE 2> errors.out > output.out");
        EXPECT_EQ(status, 2);
        EXPECT_EQ(read_file("errors.out"), "bmptable-prepare: " + std::string(c.file) + ": " + c.message + "\n");
        EXPECT_EQ(folder_listing(), before) << "nothing written";
    }
}
#endif

void expect_refused(const std::string& file, int status, const std::string& words)
{
    const std::set<std::string> before = folder_listing();
    const PrepareRun r = prepare_run(quoted(file) + " BASE");
    EXPECT_EQ(r.status, status) << file << ": " << r.errors;
    EXPECT_EQ(r.errors.rfind("bmptable-prepare: ", 0), 0u) << r.errors;
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << "one line: " << r.errors;
    EXPECT_NE(r.errors.find(words), std::string::npos) << r.errors;
    std::set<std::string> after = folder_listing();
    after.erase("errors.out");
    after.erase("output.out");
    std::set<std::string> expected = before;
    expected.erase("errors.out");
    expected.erase("output.out");
    EXPECT_EQ(after, expected) << file << " left a file behind";
}

std::string crc_chunk(const std::string& type, const std::string& data)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const unsigned char byte : type + data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    crc = ~crc;
    auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc);
}

TEST_F(Prepare, BrokenAndLyingPicturesAreRefusedWithTheirReason)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    const Picture p = colour_drawing(300, 200);
    imagemagick(p, "", "PNG32:good.png");
    // Large enough to be streamed row by row, and to fail after many rows.
    imagemagick(colour_drawing(1200, 800), "", "PNG32:large.png");
    imagemagick(p, "-quality 90", "good.jpg");
    imagemagick(keyed_drawing(300, 200), "", "good.gif");
    imagemagick(p, "", "good.bmp");
    imagemagick(black_and_white(300, 200), "", "good.pbm");
    imagemagick(greys(120, 90), "-alpha off -type palette -compress RLE", "BMP3:rle.bmp");
    imagemagick(colour_drawing(48, 48), "", "ICO:good.ico");
    const std::string rle = read_file("rle.bmp");
    const std::string ico = read_file("good.ico");
    const std::string png = read_file("good.png");
    const std::string large_png = read_file("large.png");
    const std::string jpg = read_file("good.jpg");
    const std::string gif = read_file("good.gif");
    const std::string bmp = read_file("good.bmp");
    const std::string pbm = read_file("good.pbm");
    for (const char* name : {"good.png", "large.png", "good.jpg", "good.gif", "good.bmp", "good.pbm"})
        fs::remove(name);

    struct Case {
        const char* name;
        std::string bytes;
        const char* words;
    };
    std::string bad_crc = png;
    bad_crc[40] = static_cast<char>(bad_crc[40] ^ 0x55);
    // A PNG whose header (with a right CRC) claims 100000 x 100000 pixels.
    const std::string huge_png =
        png.substr(0, 8) + crc_chunk("IHDR", std::string("\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x06\x00\x00\x00", 13)) +
        png.substr(33);
    const std::string wide_png =
        png.substr(0, 8) + crc_chunk("IHDR", std::string("\x00\x00\x40\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00", 13)) +
        png.substr(33);
    // A JPEG whose frame claims 60000 x 60000.
    std::string huge_jpg = jpg;
    const std::size_t sof = huge_jpg.find("\xff\xc0");
    ASSERT_NE(sof, std::string::npos);
    huge_jpg.replace(sof + 5, 4, "\xea\x60\xea\x60");
    std::string huge_gif = gif;
    huge_gif.replace(6, 4, "\xff\xff\xff\xff");
    std::string huge_bmp = bmp;
    huge_bmp.replace(18, 8, std::string("\x00\x00\x01\x00\x00\x00\x01\x00", 8));
    // A compression no decoder is there for: the tag of an uncompressed
    // TIFF (little-endian, as ImageMagick writes it here) set to 9999.
    imagemagick(colour_drawing(48, 48), "-compress none", "plain.tif");
    std::string plain = read_file("plain.tif");
    ASSERT_EQ(plain.substr(0, 4), std::string("II*\0", 4));
    const auto word = [&](std::size_t at, int bytes) {
        std::size_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(plain[at + static_cast<std::size_t>(i)]);
        return value;
    };
    const std::size_t directory = word(4, 4);
    for (std::size_t entry = directory + 2; entry < directory + 2 + 12 * word(directory, 2); entry += 12)
        if (word(entry, 2) == 259)
            plain.replace(entry + 8, 2, "\x0f\x27");
    // An icon whose bitmap entry claims 65536 x 65536 (its height doubled for the mask).
    std::string huge_ico = ico;
    const auto entry_offset = static_cast<std::size_t>(static_cast<unsigned char>(ico[18]) |
                                                       static_cast<unsigned char>(ico[19]) << 8);
    huge_ico.replace(entry_offset + 4, 8, std::string("\x00\x00\x01\x00\x00\x00\x02\x00", 8));
    const Case cases[] = {
        {"half.png", png.substr(0, png.size() / 2), "truncated PNG"},
        {"header.png", png.substr(0, 30), "truncated PNG"},
        {"half-large.png", large_png.substr(0, large_png.size() / 2), "truncated PNG"},
        {"most-large.png", large_png.substr(0, large_png.size() - 100), "truncated PNG"},
        {"crc.png", bad_crc, "broken"},
        {"huge.png", huge_png, "too large"},
        {"wide.png", wide_png, "too large"},
        {"half.jpg", jpg.substr(0, jpg.size() / 2), "truncated JPEG"},
        {"start.jpg", jpg.substr(0, 4), "truncated JPEG"},
        {"huge.jpg", huge_jpg, "too large"},
        {"half.gif", gif.substr(0, gif.size() / 2), "truncated GIF"},
        {"head.gif", gif.substr(0, 13), "GIF"},
        {"huge.gif", huge_gif, "too large"},
        {"half.bmp", bmp.substr(0, bmp.size() / 2), "BMP"},
        {"head.bmp", bmp.substr(0, 20), "BMP"},
        {"huge.bmp", huge_bmp, "too large"},
        {"half-rle.bmp", rle.substr(0, rle.size() / 2), "run-length data ends before its pixels do"},
        {"half.ico", ico.substr(0, ico.size() / 2), "an icon whose picture lies beyond the end of the file"},
        {"head.ico", ico.substr(0, 10), "an icon that ends inside its directory"},
        {"huge.ico", huge_ico, "an icon picture of 65536 x 65536 pixels, too large"},
        {"unknown.tif", plain, "a TIFF that this program cannot read (no decoder for its compression, method 9999)"},
        {"half.pbm", pbm.substr(0, pbm.size() / 2), "Netpbm"},
        {"huge.pbm", "P4\n100000 100000\n\x01\x02", "too large"},
        {"bad.pgm", "P2\n2 2\n255\n1 2 x", "Netpbm"},
        {"empty.png", "", "empty file"},
        {"page.png", "<!DOCTYPE html>\n<html><body>Not found</body></html>\n", "HTML page"},
        {"tiff.png", std::string("II*\0\x08\0\0\0", 8), "TIFF"},
        {"webp.png", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "WebP"},
        {"drawing.svg", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n", "SVG"},
        {"notes.txt", "just some words\n", "not a picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.name, c.bytes);
        expect_refused(c.name, 2, c.words);
        // A PNG or JPEG file is read as it is decoded, standard input whole
        // first: both are refused in the same words.
        const std::string by_name = "bmptable-prepare: " + std::string(c.name) + ": ";
        const std::string told = read_file("errors.out");
        ASSERT_EQ(told.rfind(by_name, 0), 0u) << told;
        EXPECT_EQ(prepare_run("- BASE < " + std::string(c.name)).errors,
                  "bmptable-prepare: -: " + told.substr(by_name.size()));
        fs::remove(c.name);
    }
    expect_refused("missing.png", 2, "No such file");
    fs::create_directory("folder.png");
    expect_refused("folder.png", 2, "folder");
}

// A file name is quoted in a message only when a shell would not read it
// back as it is, as coreutils quotes it.
TEST_F(Prepare, FileNamesInMessagesAreQuotedOnlyWhenTheShellNeedsThem)
{
    struct Case {
        const char* shell_word;
        const char* line;
    };
    const Case cases[] = {
        {"plain-name_1.png", "bmptable-prepare: plain-name_1.png: No such file or directory\n"},
        {"'my picture.png'", "bmptable-prepare: 'my picture.png': No such file or directory\n"},
        {"\"it's.png\"", "bmptable-prepare: 'it'\\''s.png': No such file or directory\n"},
        {"\"$(printf 'a\\nb')\"", "bmptable-prepare: 'a'$'\\n''b': No such file or directory\n"},
        {"'~home.png'", "bmptable-prepare: '~home.png': No such file or directory\n"},
        {"'写真.png'", "bmptable-prepare: 写真.png: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shell_word);
        const PrepareRun r = prepare_run(std::string(c.shell_word) + " BASE");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.errors, c.line);
    }
    const PrepareRun check = prepare_run("--check 'no such.bmp'");
    EXPECT_EQ(check.errors, "bmptable-prepare: 'no such.bmp': No such file or directory\n");
}

// Every new format cut short: refused with the reason, nothing written.
TEST_F(Prepare, TruncatedWebpTiffSvgAndXpmFilesAreRefused)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    SKIP_UNLESS_INSTALLED(tools::webp);
    imagemagick(colour_drawing(120, 80), "", "PNG32:source.png");
    ASSERT_EQ(shell_status("cwebp -quiet -q 80 source.png -o lossy.webp && cwebp -quiet -lossless source.png -o "
                           "lossless.webp && img2webp -lossy source.png source.png -o animated.webp > /dev/null && "
                           "convert source.png -monochrome -compress Group4 g4.tif && convert source.png "
                           "-compress LZW rgb.tif && convert source.png picture.xpm"),
              0);
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">)"
                            R"(<rect width="20" height="20"/></svg>)";
    struct Case {
        const char* file;
        std::size_t keep; // bytes kept; 0 for half
        const char* words;
    };
    const Case cases[] = {
        {"lossy.webp", 0, "truncated WebP"},      {"lossy.webp", 20, "truncated WebP"},
        {"lossless.webp", 0, "truncated WebP"},   {"animated.webp", 0, "WebP"},
        {"g4.tif", 0, "truncated TIFF"},          {"g4.tif", 8, "truncated TIFF"},
        {"rgb.tif", 0, "truncated TIFF"},         {"picture.xpm", 0, "truncated XPM"},
        {"picture.xpm", 60, "XPM"},               {"drawing.svg", 0, "truncated SVG"},
    };
    write_file("drawing.svg", svg);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " cut at " + std::to_string(c.keep));
        const std::string bytes = read_file(c.file);
        write_file("cut", bytes.substr(0, c.keep != 0 ? c.keep : bytes.size() / 2));
        expect_refused("cut", 2, c.words);
    }
    // A header that claims more than the limit is refused before reading.
    write_file("huge.xpm", "/* XPM */\nstatic char *huge[] = {\n\"16384 16384 1 1\",\n\". c None\"};\n");
    expect_refused("huge.xpm", 2, "too large");
}

TEST_F(Prepare, AnExistingBitmapIsKeptUnlessForcedAndNeverThePictureItself)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    imagemagick(black_and_white(40, 40), "", "PNG24:a.png");
    write_file("BASE.BMP", "old bitmap");
    expect_refused("a.png", 1, "--force");
    EXPECT_EQ(read_file("BASE.BMP"), "old bitmap");
    ASSERT_EQ(prepare_run("--force a.png BASE").status, 0);
    EXPECT_EQ(fs::file_size("BASE.BMP"), 8254u);
    const std::string made = read_file("BASE.BMP");
    // The picture as its own BASE.BMP, also through another name.
    for (const char* options : {"", "--force"}) {
        const PrepareRun r = prepare_run(std::string(options) + " BASE.BMP BASE");
        EXPECT_EQ(r.status, 2) << r.errors;
        EXPECT_NE(r.errors.find("itself"), std::string::npos) << r.errors;
    }
    fs::create_hard_link("BASE.BMP", "other.bmp");
    EXPECT_EQ(prepare_run("--force other.bmp BASE").status, 2);
    EXPECT_EQ(read_file("BASE.BMP"), made);
    fs::remove("BASE.BMP");
    fs::create_directory("BASE.BMP");
    EXPECT_EQ(prepare_run("--force a.png BASE").status, 1);
    // A FIFO, which opened for writing would wait for a reader: refused
    // without waiting, forced or not.
    fs::remove("BASE.BMP");
    ASSERT_EQ(mkfifo("BASE.BMP", 0600), 0);
    for (const char* options : {"", "--force"}) {
        SCOPED_TRACE(std::string("a FIFO, ") + options);
        const int status = shell_status("timeout 60 \"" PREPARE_PATH "\" " + std::string(options) +
                                        " a.png BASE 2> errors.out > output.out");
        EXPECT_EQ(status, 1) << "124: still waiting after 60 seconds";
        EXPECT_EQ(read_file("errors.out"),
                  "bmptable-prepare: BASE.BMP: neither a file nor a device, so it cannot be replaced\n");
        EXPECT_EQ(read_file("output.out"), "");
        EXPECT_EQ(fs::status("BASE.BMP").type(), fs::file_type::fifo);
    }
}

TEST_F(Prepare, AFolderOrDiskThatRefusesTheFileLeavesTheOldOneOrNone)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    imagemagick(black_and_white(40, 40), "", "PNG24:a.png");
    // A file-size limit below the bitmap's 8,254 bytes (sh counts 512-byte
    // blocks), with an old bitmap and without.
    for (const bool old : {false, true}) {
        SCOPED_TRACE(old ? "over an old one" : "a new one");
        if (old)
            write_file("BASE.BMP", "old bitmap");
        const std::set<std::string> before = folder_listing();
        const int status = shell_status("ulimit -f 8 && \"" PREPARE_PATH "\" --force a.png BASE 2> errors.out");
        EXPECT_EQ(status, 1);
        EXPECT_NE(read_file("errors.out").find("BASE.BMP: File too large"), std::string::npos)
            << read_file("errors.out");
        std::set<std::string> after = folder_listing();
        after.erase("errors.out");
        std::set<std::string> expected = before;
        expected.erase("errors.out");
        EXPECT_EQ(after, expected);
        if (old) {
            EXPECT_EQ(read_file("BASE.BMP"), "old bitmap");
        }
    }
    // A folder that takes no new file: without write permission, or, for
    // root, whom permissions do not stop, a read-only file system.
    fs::create_directory("shut");
    bool mounted = false;
    if (geteuid() == 0) {
        mounted = shell_status("mount -t tmpfs -o size=64k,ro tmpfs shut 2> /dev/null") == 0;
        if (!mounted)
            GTEST_SKIP() << "running as root without the right to mount a read-only folder";
    } else {
        fs::permissions("shut", fs::perms::owner_read | fs::perms::owner_exec);
    }
    const PrepareRun r = prepare_run("a.png shut/BASE");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.errors.find("Read-only") != std::string::npos || r.errors.find("Permission") != std::string::npos)
        << r.errors;
    EXPECT_TRUE(fs::is_empty("shut"));
    if (mounted) {
        // A full disk: a tmpfs of one page, already taken.
        ASSERT_EQ(shell_status("umount shut && mount -t tmpfs -o size=4k tmpfs shut"), 0);
        write_file("shut/BASE.BMP", "old bitmap");
        write_file("shut/filler", std::string(4096, 'x'));
        const PrepareRun full = prepare_run("--force a.png shut/BASE");
        EXPECT_EQ(full.status, 1);
        EXPECT_NE(full.errors.find("No space left"), std::string::npos) << full.errors;
        EXPECT_EQ(read_file("shut/BASE.BMP"), "old bitmap");
        EXPECT_EQ(std::distance(fs::directory_iterator("shut"), fs::directory_iterator()), 2);
        shell_status("umount shut");
    } else {
        fs::permissions("shut", fs::perms::owner_all);
    }
}

TEST_F(Prepare, AnInterruptedRunLeavesTheWholeBitmapOrNone)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    SKIP_UNLESS_INSTALLED(tools::timeout);
    imagemagick(colour_drawing(3000, 2000), "", "PNG32:big.png");
    ASSERT_EQ(prepare_run("big.png WHOLE").status, 0);
    const std::string whole = read_file("WHOLE.BMP");
    // Interrupted at moments spread over the run, writing the bitmap among
    // them: either no BASE.BMP or the whole one, and no other file.
    for (int i = 0; i < 40; ++i) {
        char delay[16];
        std::snprintf(delay, sizeof delay, "%.3f", (1 + i * 4) / 1000.0);
        shell_status(std::string("timeout -s INT ") + delay + " \"" PREPARE_PATH "\" --quiet --force big.png BASE 2> /dev/null");
        if (fs::exists("BASE.BMP")) {
            ASSERT_EQ(read_file("BASE.BMP"), whole) << "after " << delay << " s";
        }
        for (const auto& entry : fs::directory_iterator(".")) {
            const std::string name = entry.path().filename().string();
            ASSERT_TRUE(name == "big.png" || name == "WHOLE.BMP" || name == "BASE.BMP" || name == "errors.out" ||
                        name == "output.out")
                << name << " left after " << delay << " s";
        }
        fs::remove("BASE.BMP");
    }
}

// The README's first example, as a user follows it: its drawing (here the
// example bitmap as a PNG), its commands, its report, its C program.
TEST_F(Prepare, TheReadmesWayFromADrawingToACompiledProgramWorks)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    SKIP_UNLESS_INSTALLED(tools::c_compiler);
    const std::string readme = read_file(fs::path(SOURCE_PATH) / "README.md");
    const std::size_t start = readme.find("## From a drawing to a compiled program");
    ASSERT_NE(start, std::string::npos);
    const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    // The fenced blocks, in order, with their languages.
    std::vector<std::pair<std::string, std::string>> blocks;
    for (std::size_t at = section.find("```"); at != std::string::npos; at = section.find("```", at)) {
        const std::size_t line_end = section.find('\n', at);
        const std::size_t end = section.find("\n```", line_end);
        ASSERT_NE(end, std::string::npos);
        blocks.emplace_back(section.substr(at + 3, line_end - at - 3), section.substr(line_end + 1, end - line_end));
        at = end + 4;
    }
    ASSERT_EQ(blocks.size(), 5u);
    ASSERT_EQ(shell_status("convert '" EXAMPLES_PATH "/FUJI.BMP' drawing.png"), 0);
    const std::string programs = fs::path(PREPARE_PATH).parent_path().string() + ":" +
                                 fs::path(BMPTABLE_PATH).parent_path().string();
    std::string script = "set -e\nexport PATH='" + programs + "':\"$PATH\"\n";
    for (const auto& [language, text] : blocks) {
        if (language == "sh")
            script += text;
        else if (language == "c")
            write_file("main.c", text);
    }
    write_file("readme.sh", script);
    ASSERT_EQ(shell_status("sh readme.sh > out.txt 2> report.txt"), 0) << read_file("report.txt");
    EXPECT_EQ(read_file("report.txt"), blocks[1].second);
    EXPECT_EQ(read_file("out.txt").find("3390"), read_file("out.txt").size() - 5) << read_file("out.txt");
}

TEST_F(Prepare, BadUseIsRefusedWithStatusTwo)
{
    fs::create_directory("folder");
    struct Case {
        const char* arguments;
        const char* words;
    };
    const Case cases[] = {
        {"", "missing PICTURE and BASE"},
        {"a.png", "missing BASE"},
        {"a.png B C", "extra operand 'C'"},
        {"--threshold 101 a.png B", "invalid threshold"},
        {"--threshold x a.png B", "invalid threshold"},
        {"--at 256,0 a.png B", "invalid place"},
        {"--at 3 a.png B", "invalid place"},
        {"--at 3,4 --center a.png B", "two ways"},
        {"--frobnicate a.png B", "unrecognized option '--frobnicate'"},
        {"--dither=ordered a.png B", "invalid dithering 'ordered'"},
        {"--rotate=45 a.png B", "invalid rotation '45'"},
        {"--flip=x a.png B", "invalid flip 'x'"},
        {"--background=grey a.png B", "invalid background 'grey'"},
        {"--fit --stretch-width a.png B", "--fit and --stretch scale the picture in two ways"},
        {"--stretch --fit a.png B", "two ways"},
        {"-z a.png B", "invalid option -- 'z'"},
        {"a.png --threshold", "needs a value"},
        {"a.png folder/", "BASE 'folder/' ends with '/'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const PrepareRun r = prepare_run(c.arguments);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.errors.find(c.words), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find("Try 'bmptable-prepare --help'"), std::string::npos) << r.errors;
    }
    EXPECT_TRUE(fs::is_empty("folder")) << "folder/ must get no hidden .BMP";
    EXPECT_EQ(prepare_run("--help").status, 0);
    EXPECT_NE(read_file("output.out").find("Usage: bmptable-prepare"), std::string::npos);
    EXPECT_EQ(prepare_run("--version").status, 0);
    EXPECT_EQ(read_file("output.out").rfind("bmptable-prepare (bmptable) ", 0), 0u);
}

TEST_F(Prepare, ReportsWarnsAndPreviewsUnlessQuiet)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    imagemagick(make_picture(300, 300, [](int x, int y) { return (x + y) % 40 == 0 ? white : black; }), "",
                "PNG24:dark.png");
    PrepareRun r = prepare_run("dark.png BASE");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(read_file("output.out"), "") << "a preview not asked for";
    EXPECT_NE(r.errors.find("read dark.png: PNG, 300 x 300"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("scaled down to 256 x 256"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("threshold 50%"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("wrote BASE.BMP"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find(": bmptable-prepare --force --invert dark.png BASE\n"), std::string::npos) << r.errors;
    r = prepare_run("--force --invert dark.png BASE");
    EXPECT_NE(r.errors.find("thin lines"), std::string::npos) << r.errors;
    r = prepare_run("--force --quiet --threshold 0 dark.png BASE");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    r = prepare_run("--force --threshold 0 dark.png BASE");
    EXPECT_NE(r.errors.find("no ink"), std::string::npos) << r.errors;
    // Asked for, the preview is drawn, quiet or not.
    for (const std::string quiet : {"", "--quiet "}) {
        SCOPED_TRACE("--preview " + quiet);
        r = prepare_run("--force --preview " + quiet + "dark.png BASE");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.errors.empty(), !quiet.empty()) << r.errors;
        EXPECT_EQ(framed_preview(read_file("output.out")).frame_lines, 2u) << read_file("output.out");
    }
}

// The preview draws what goes into the table: the bitmap just written, as a
// model of the preview draws it. A preview that cannot be written fails the
// run, the bitmap already written whole.
TEST_F(Prepare, PreviewDrawsTheBitmapWrittenAndFailsWhenItCannotBeShown)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    const Picture sprite = keyed_drawing(200, 120);
    imagemagick(sprite, "", "PNG32:sprite.png");
    expect_table("sprite.png", "--preview --center", model_ink(sprite, {.center = true}));
    const std::string bitmap = read_file("BASE.BMP");
    const FramedPreview preview = framed_preview(read_file("output.out"));
    EXPECT_EQ(preview.frame_lines, 2u) << read_file("output.out");
    EXPECT_EQ(first_difference(preview.drawn, preview_model(std::string_view(bitmap).substr(62))), "")
        << read_file("output.out");

    fs::remove("BASE.BMP");
    const int status =
        shell_status("\"" PREPARE_PATH "\" --quiet --preview --center sprite.png BASE > /dev/full 2> errors.out");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_file("errors.out"), "bmptable-prepare: the preview could not be written: No space left on device\n");
    EXPECT_EQ(read_file("BASE.BMP"), bitmap);
}


// ---- Pictures made to cost the most: each ends with its status and message
// within a bounded address space and processor time.

// Writes the pictures named on its command line; every one is legal up to
// what it is made to test.
const char* const hostile_pictures = R"py(import struct, sys, zlib

def chunk(kind, data):
    return b"".join([struct.pack(">I", len(data)), kind, data, struct.pack(">I", zlib.crc32(data, zlib.crc32(kind)))])

# Black, grey or RGB (channels 1 or 3).
def png(w, h, extra=b"", channels=1, level=9):
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 2 if channels == 3 else 0, 0, 0, 0)
    rows = zlib.compress(b"\0" * ((w * channels + 1) * h), level)
    return b"".join([b"\x89PNG\r\n\x1a\n", chunk(b"IHDR", ihdr), extra, chunk(b"IDAT", rows), chunk(b"IEND", b"")])

def text_bomb():
    ztxt = chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"\0" * 7900000, 9))
    return png(16, 16, ztxt * 200)

class Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0
    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = self.acc << 1 | (value >> i & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc, self.n = 0, 0
    def end(self):
        while self.n:
            self.put(1, 1)
        return bytes(self.out)

def segment(marker, data):
    return bytes([0xFF, marker]) + struct.pack(">H", len(data) + 2) + data

# A progressive JPEG of w x h, all its coefficients 0: a DC scan of every
# component, then AC scans (one coefficient each, then its refinements) up to
# the number of scans asked for; every scan is legal.
def jpeg(w, h, sampling, scans, adobe=False, precision=8):
    comps = len(sampling)
    hmax = max(s for s in sampling)
    out = b"\xff\xd8"
    if adobe:
        out += segment(0xEE, b"Adobe" + struct.pack(">HHHB", 100, 0, 0, 0))
    out += segment(0xDB, b"\x00" + b"\x01" * 64)
    out += segment(0xC2, struct.pack(">BHHB", precision, h, w, comps) +
                   b"".join(struct.pack(">BBB", i + 1, s * 16 + s, 0) for i, s in enumerate(sampling)))
    # DC: one symbol, category 0. AC: the end-of-band runs EOB0..EOB14.
    out += segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
    out += segment(0xC4, b"\x10" + bytes([0, 0, 0, 15] + [0] * 12) + bytes(r << 4 for r in range(15)))
    mcus = -(-w // (8 * hmax)) * -(-h // (8 * hmax))
    bits = Bits()
    bits.put(0, mcus * sum(s * s for s in sampling))
    out += segment(0xDA, bytes([comps]) + b"".join(bytes([i + 1, 0]) for i in range(comps)) + b"\x00\x00\x00")
    out += bits.end()
    done = 1
    for k in range(1, 64):
        for c, s in enumerate(sampling):
            blocks = -(-w * s // (8 * hmax)) * -(-h * s // (8 * hmax))
            for al in range(13, -1, -1):
                if done == scans:
                    return out + b"\xff\xd9"
                ah = 0 if al == 13 else al + 1
                bits = Bits()
                left = blocks
                while left:
                    run = min(left, 32767)
                    r = run.bit_length() - 1
                    bits.put(r, 4)
                    bits.put(run - (1 << r), r)
                    left -= run
                out += segment(0xDA, bytes([1, c + 1, 0x00, k, k, ah << 4 | al])) + bits.end()
                done += 1
    return out + b"\xff\xd9"

def bmp(w, h):
    row = (w + 31) // 32 * 4
    size = 62 + row * h
    return (b"BM" + struct.pack("<IHHI", size, 0, 0, 62) +
            struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, row * h, 2835, 2835, 2, 2) +
            b"\0\0\0\0\xff\xff\xff\0" + b"\x55" * (row * h))

def bmp_header(w, h):
    return (b"BM" + struct.pack("<IHHI", 70, 0, 0, 62) +
            struct.pack("<IiiHHIIiiII", 40, w, h, 1, 1, 0, 8, 2835, 2835, 2, 2) + b"\0\0\0\0\xff\xff\xff\0" + b"\0" * 8)

def pam(w, h, depth):
    header = "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE X\nENDHDR\n" % (w, h, depth)
    return header.encode() + b"\x80" * (w * h * depth)

def gif(w, h):
    return (b"GIF89a" + struct.pack("<HHBBB", w, h, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff" +
            b"," + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x4c\x01\x00;")

def pbm(w, h):
    return b"P4\n%d %d\n" % (w, h) + b"\x55" * ((w + 7) // 8 * h)

makers = {
    "text.png": text_bomb,
    "scans.jpg": lambda: jpeg(8192, 8192, [2, 1, 1], 2080),
    "cmyk.jpg": lambda: jpeg(8192, 8192, [1, 1, 1, 1], 10, adobe=True),
    "wide.bmp": lambda: bmp(16384, 4096),
    "deep.pam": lambda: pam(16384, 1, 4096),
    "large.png": lambda: png(8192, 8192),
    # Stored, not compressed: a file of 192 MB, more than the tight limit
    # leaves room for beside the libraries.
    "stored.png": lambda: png(8192, 8192, channels=3, level=0),
    "screen.gif": lambda: gif(16384, 4096),
    "wide.pbm": lambda: pbm(16384, 4096),
    "twelve.jpg": lambda: jpeg(64, 64, [1], 1, precision=12),
    "tall.bmp": lambda: bmp_header(16, -2 ** 31),
    "negative.bmp": lambda: bmp_header(-16, 16),
}
for name in sys.argv[1:]:
    with open(name, "wb") as f:
        f.write(makers[name]())
)py";

TEST_F(Prepare, HostilePicturesEndInBoundedMemoryAndTime)
{
    SKIP_UNLESS_INSTALLED(tools::python);
    write_file("make.py", hostile_pictures);
    ASSERT_EQ(shell_status("/usr/bin/python3 make.py text.png scans.jpg cmyk.jpg wide.bmp deep.pam large.png "
                           "stored.png screen.gif wide.pbm twelve.jpg tall.bmp negative.bmp"),
              0);
    // The address space a run may take, in kB: 300 MB for the picture, and
    // 80 MB for what the libraries map (ICU's data alone, pulled in by
    // librsvg's libxml2, maps 30 MB, of which a run reads next to nothing).
    // The sanitizers' own shadow memory takes more than that, so their build
    // runs without it.
#ifdef __SANITIZE_ADDRESS__
    constexpr bool limited = false;
#else
    constexpr bool limited = true;
#endif
    constexpr int roomy = 380 * 1024;
    constexpr int tight = 200000;
    struct Case {
        const char* what;
        const char* input;
        int memory;
        int status;
        const char* words;
    };
    const Case cases[] = {
        {"200 zTXt chunks of 7.9 MB each", "text.png", roomy, 0, "wrote BASE.BMP"},
        {"2,080 legal progressive scans", "scans.jpg", roomy, 2, "progressive JPEG of more than 256 scans"},
        {"progressive CMYK of 8192 x 8192", "cmyk.jpg", roomy, 2, "8192 x 8192 pixels that needs more than 224 MB"},
        {"a 1-bit BMP of 16384 x 4096", "wide.bmp", roomy, 0, "read wide.bmp: BMP, 16384 x 4096, 1 bit"},
        {"a PAM of 16384 x 1, 4096 samples a pixel", "deep.pam", roomy, 2, "PAM picture of 4096 samples a pixel"},
        {"standard input without an end", "- < /dev/zero", roomy, 2, "-: a file larger than 257 MB, too large"},
        // Streamed row by row, as the BMP and the PBM below: within the
        // tight limit.
        {"a PNG of 8192 x 8192", "large.png", tight, 0, "read large.png: PNG, 8192 x 8192"},
        // Read from the file as it is decoded, not held whole.
        {"a PNG file of 192 MB", "stored.png", tight, 0, "read stored.png: PNG, 8192 x 8192, RGB"},
        {"a 35-byte GIF of a large screen", "screen.gif", tight, 2,
         "GIF picture of 16384 x 4096 pixels, and memory ran out"},
        {"a 1-bit BMP of 16384 x 4096", "wide.bmp", tight, 0, "read wide.bmp: BMP, 16384 x 4096, 1 bit"},
        {"a raw PBM of 16384 x 4096", "wide.pbm", tight, 0, "read wide.pbm: PBM, 16384 x 4096"},
        {"a 12-bit JPEG", "twelve.jpg", roomy, 2, "a 12-bit JPEG, which this program does not read"},
        {"a BMP of height INT_MIN", "tall.bmp", roomy, 2, "a height of -2147483648"},
        {"a BMP of negative width", "negative.bmp", roomy, 2, "a width of -16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!limited && c.memory == tight)
            continue;
        fs::remove("BASE.BMP");
        // A run that loops is stopped by its processor time, long before
        // the test's own time-out.
        const std::string limits = "ulimit -t 30" + (limited ? "; ulimit -v " + std::to_string(c.memory) : "");
        const int status =
            shell_status(limits + "; exec \"" PREPARE_PATH "\" " + c.input + " BASE 2> errors.out > /dev/null");
        const std::string errors = read_file("errors.out");
        EXPECT_EQ(status, c.status) << errors;
        EXPECT_EQ(errors.rfind("bmptable-prepare: ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.words), std::string::npos) << errors;
        EXPECT_EQ(fs::exists("BASE.BMP"), c.status == 0);
    }
}


// "-" read from a terminal says so before it waits, then reads to Ctrl-D.
TEST_F(Prepare, StandardInputOnATerminalIsToldAndReadToItsEnd)
{
    SKIP_UNLESS_INSTALLED(tools::python);
    write_file("terminal.py", R"py(import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    errors = os.open("errors.out", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.dup2(errors, 2)
    os.execv(sys.argv[1], [sys.argv[1], "-", "BASE"])
os.write(fd, b"P1\n1 1\n1\n\x04")
try:
    while os.read(fd, 1024):
        pass
except OSError:
    pass
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status))
)py");
    ASSERT_EQ(shell_status("/usr/bin/python3 terminal.py \"" PREPARE_PATH "\""), 0) << read_file("errors.out");
    const std::string errors = read_file("errors.out");
    EXPECT_EQ(errors.rfind("bmptable-prepare: reading the picture from standard input (the terminal); end it with "
                           "Ctrl-D\nbmptable-prepare: read standard input: PBM, 1 x 1, plain\n",
                           0),
              0u)
        << errors;
    EXPECT_EQ(table_of("BASE"), (std::set<Pixel>{{0, 0}}));
}

} // namespace

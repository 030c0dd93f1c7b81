#include "prepare/prepare.h"

#include <algorithm>
#include <array>
#include <vector>

#include "prepare/dither.h"
#include "prepare/orient.h"

namespace prepare {

namespace {

static_assert(weight_r + weight_g + weight_b == 10000);
static_assert(percent_luminance * 100 == white_luminance);
// The sums of the box filter: at most max_side * max_side units of area of
// white each, which a 64-bit sum holds.
static_assert(static_cast<unsigned long long>(max_side) * max_side * white_luminance < (1ull << 63));

// The luminance below which a pixel is ink. Cannot fail.
std::uint32_t threshold_of(const Options& options)
{
    return static_cast<std::uint32_t>(options.threshold_percent) * percent_luminance;
}

// The least luminance of a target pixel that takes no source pixel, above
// every pixel's and so never below a threshold.
constexpr std::uint32_t no_pixel = UINT32_MAX;

// The luminance of the RGBA pixel at p on the background (white paper, or
// black), its colours inverted first with invert; with opaque, black for a
// pixel at least half opaque and white for the rest, whatever the
// background. Cannot fail.
std::uint32_t luminance(const std::uint8_t* p, const Options& options)
{
    const std::uint32_t a = p[3];
    if (options.opaque)
        return a >= 128 ? 0 : white_luminance;
    const std::uint32_t background = options.background == Background::white ? 255u : 0u;
    const std::uint32_t paper = background * (255u - a);
    std::uint32_t r = p[0];
    std::uint32_t g = p[1];
    std::uint32_t b = p[2];
    if (options.invert) {
        r = 255u - r;
        g = 255u - g;
        b = 255u - b;
    }
    // weight_r * (r * a + paper) + weight_g * (g * a + paper) + weight_b *
    // (b * a + paper), with the weights' sum taken out.
    return (weight_r * r + weight_g * g + weight_b * b) * a + (weight_r + weight_g + weight_b) * paper;
}

// The luminances of the n RGBA pixels at p, as luminance() gives them, into
// out: one loop for each way the options take a pixel, with no choice left
// inside it, so that the compiler can vectorise it. Cannot fail.
void luminance_row(const std::uint8_t* p, std::uint32_t n, const Options& options, std::uint32_t* out)
{
    if (options.opaque) {
        for (std::uint32_t i = 0; i < n; ++i)
            out[i] = p[std::size_t{i} * 4 + 3] >= 128 ? 0 : white_luminance;
        return;
    }
    const std::uint32_t paper =
        (weight_r + weight_g + weight_b) * (options.background == Background::white ? 255u : 0u);
    // Inverted, each colour c is 255 - c, which for a byte is c ^ 255.
    const std::uint32_t invert = options.invert ? 255u : 0u;
    // y * a + paper * (255 - a) taken as (y - paper) * a + paper * 255,
    // modulo 2^32, where the result lies: one product a pixel.
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* q = p + std::size_t{i} * 4;
        const std::uint32_t y = weight_r * (q[0] ^ invert) + weight_g * (q[1] ^ invert) + weight_b * (q[2] ^ invert);
        out[i] = (y - paper) * q[3] + paper * 255u;
    }
}

// The luminances of the n pixels of grey and alpha at p, as luminance()
// gives them for its colours all the grey, into out; not with opaque. Cannot
// fail.
void grey_luminance_row(const std::uint8_t* p, std::uint32_t n, const Options& options, std::uint32_t* out)
{
    const std::uint32_t weights = weight_r + weight_g + weight_b;
    const std::uint32_t paper = weights * (options.background == Background::white ? 255u : 0u);
    const std::uint32_t invert = options.invert ? 255u : 0u;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* q = p + std::size_t{i} * 2;
        out[i] = (weights * (q[0] ^ invert) - paper) * q[1] + paper * 255u;
    }
}

// The luminances of the n opaque pixels of red, green and blue at p, as
// luminance() gives them at full alpha (where the ground counts for nothing),
// into out; not with opaque. Cannot fail.
void rgb_luminance_row(const std::uint8_t* p, std::uint32_t n, const Options& options, std::uint32_t* out)
{
    const std::uint32_t invert = options.invert ? 255u : 0u;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* q = p + std::size_t{i} * 3;
        out[i] = (weight_r * (q[0] ^ invert) + weight_g * (q[1] ^ invert) + weight_b * (q[2] ^ invert)) * 255u;
    }
}

// The n opaque pixels of red, green and blue at rgb made RGBA into rgba.
// Cannot fail.
void rgba_of_rgb(const std::uint8_t* rgb, std::uint32_t n, std::uint8_t* rgba)
{
    for (std::uint32_t i = 0; i < n; ++i, rgb += 3, rgba += 4) {
        rgba[0] = rgb[0];
        rgba[1] = rgb[1];
        rgba[2] = rgb[2];
        rgba[3] = 0xFF;
    }
}

// How a line (a row or a column) of n source pixels falls on t target
// pixels: the source pixel i spans [i * t, (i + 1) * t) and the target pixel
// j spans [j * n, (j + 1) * n), so it gives each target pixel it overlaps
// the units they share; a source pixel overlaps at most two when t <= n.
struct Line {
    std::uint32_t n;
    std::uint32_t t;
};

// Where each source pixel of the line falls, taken from its far end when
// reversed (the pieces of i are then those of n - 1 - i). Cannot fail but by
// running out of memory.
LinePieces pieces_of(Line line, bool reversed = false)
{
    const std::uint64_t n = line.n;
    const std::uint64_t t = line.t;
    LinePieces out;
    out.share = line.t;
    out.reversed = reversed;
    if (line.n > line.t && line.n % line.t == 0)
        out.factor = line.n / line.t;
    out.first.reserve(n + 1);
    out.target.reserve(n + t);
    out.weight.reserve(n + t);
    for (std::uint64_t k = 0; k < n; ++k) {
        out.first.push_back(out.target.size());
        const std::uint64_t i = reversed ? n - 1 - k : k;
        const std::uint64_t start = i * t;
        const std::uint64_t end = start + t;
        for (std::uint64_t j = start / n; j * n < end; ++j) {
            const std::uint64_t from = std::max(start, j * n);
            const std::uint64_t to = std::min(end, (j + 1) * n);
            out.target.push_back(static_cast<std::uint32_t>(j));
            out.weight.push_back(static_cast<std::uint32_t>(to - from));
        }
    }
    out.first.push_back(out.target.size());
    if (t > n)
        return out;
    for (std::uint32_t i = 0; i < line.n; ++i) {
        const std::size_t piece = out.first[i];
        const std::uint32_t j = out.target[piece];
        if (out.runs.empty() || out.runs.back().target != j || out.runs.back().to != i)
            out.runs.push_back({i, i, j, 0});
        Run& run = out.runs.back();
        if (out.weight[piece] < line.t) {
            run.split = out.weight[piece];
            continue;
        }
        ++run.to;
    }
    return out;
}

// The sums of a row's runs (LinePieces) of luminances l into sums, and with
// least, the least luminance of each into darkest; running holds the sums of
// the row's first pixels, running[i] of the i first. Cannot fail.
template <bool least>
void sum_runs(const std::uint32_t* l, const LinePieces& along, const std::uint64_t* running, std::uint64_t* sums,
              std::uint32_t* darkest)
{
    const std::uint64_t share = along.share;
    // The pixels of a run all fall on one target pixel: their luminance
    // summed first, then weighed once.
    for (const Run& run : along.runs) {
        sums[run.target] += (running[run.to] - running[run.from]) * share;
        if constexpr (least) {
            std::uint32_t lowest = no_pixel;
            for (std::uint32_t sx = run.from; sx < run.to; ++sx)
                lowest = std::min(lowest, l[sx]);
            darkest[run.target] = std::min(darkest[run.target], lowest);
        }
        if (run.split == 0)
            continue;
        const std::uint32_t y = l[run.to];
        sums[run.target] += std::uint64_t{y} * run.split;
        sums[run.target + 1] += std::uint64_t{y} * (share - run.split);
        if constexpr (least) {
            darkest[run.target] = std::min(darkest[run.target], y);
            darkest[run.target + 1] = std::min(darkest[run.target + 1], y);
        }
    }
}

// The sums of a row of luminances l, scaled down by a whole factor, into
// sums: each target pixel's block of pixels summed and weighed once, with no
// pixel split and nothing added to. Cannot fail.
void sum_whole_blocks(const std::uint32_t* l, const LinePieces& along, std::uint64_t* sums)
{
    const std::uint32_t t = along.share;
    std::uint64_t* to = along.reversed ? sums + t - 1 : sums;
    const std::ptrdiff_t step = along.reversed ? -1 : 1;
    const auto blocks = [&](std::uint32_t factor) {
        for (std::uint32_t j = 0; j < t; ++j) {
            const std::uint32_t* block = l + std::size_t{j} * factor;
            std::uint64_t sum = 0;
            for (std::uint32_t k = 0; k < factor; ++k)
                sum += block[k];
            to[j * step] = sum * t;
        }
    };
    // Halving, the commonest, with its factor known to the compiler.
    if (along.factor == 2)
        blocks(2);
    else
        blocks(along.factor);
}

// The sums of one source row of n pixels of luminances l: into row_sum,
// each pixel's luminance times the units it gives each target pixel along,
// and, with least (or where the line is scaled up), into row_darkest the
// least luminance each target pixel takes; both have room for one target
// pixel past the last. running is room for the luminances' running sums.
// Cannot fail but by running out of memory.
void sum_row(const std::uint32_t* l, std::uint32_t n, const LinePieces& along, bool least,
             std::vector<std::uint64_t>& row_sum, std::vector<std::uint32_t>& row_darkest,
             std::vector<std::uint64_t>& running)
{
    std::uint64_t* sums = row_sum.data();
    std::uint32_t* darkest = row_darkest.data();
    if (along.factor != 0 && !least) {
        sum_whole_blocks(l, along, sums);
        return;
    }
    std::fill(row_sum.begin(), row_sum.end(), 0);
    if (!along.runs.empty()) {
        running.resize(std::size_t{n} + 1);
        std::uint64_t* r = running.data();
        r[0] = 0;
        for (std::uint32_t i = 0; i < n; ++i)
            r[i + 1] = r[i] + l[i];
        if (!least) {
            sum_runs<false>(l, along, r, sums, darkest);
            return;
        }
        std::fill(row_darkest.begin(), row_darkest.end(), no_pixel);
        sum_runs<true>(l, along, r, sums, darkest);
        return;
    }
    std::fill(row_darkest.begin(), row_darkest.end(), no_pixel);
    const std::size_t* first = along.first.data();
    const std::uint32_t* targets = along.target.data();
    const std::uint32_t* weights = along.weight.data();
    for (std::uint32_t sx = 0; sx < n; ++sx) {
        const std::uint32_t y = l[sx];
        for (std::size_t c = first[sx]; c < first[sx + 1]; ++c) {
            sums[targets[c]] += std::uint64_t{y} * weights[c];
            darkest[targets[c]] = std::min(darkest[targets[c]], y);
        }
    }
}

// Where a row's sums go in the target: the target pixel of the k-th along
// the row and the j-th across is at k * along + j * across.
struct Strides {
    std::size_t along;
    std::size_t across;
};

// Adds a source row's sums into the target's, times the units its row gives
// each target row across it, and its least luminances into darkest unless it
// is empty. Cannot fail.
void add_row(const std::vector<std::uint64_t>& row_sum, const std::vector<std::uint32_t>& row_darkest,
             const LinePieces& across, std::uint32_t row, Strides strides, std::vector<std::uint64_t>& sums,
             std::vector<std::uint32_t>& darkest)
{
    // The last of row_sum is the room past the target's end.
    const std::size_t count = row_sum.size() - 1;
    const std::uint64_t* from = row_sum.data();
    const std::uint32_t* from_darkest = row_darkest.data();
    for (std::size_t r = across.first[row]; r < across.first[row + 1]; ++r) {
        std::uint64_t* to = &sums[across.target[r] * strides.across];
        std::uint32_t* to_darkest = darkest.data() + across.target[r] * strides.across;
        const std::uint64_t weight = across.weight[r];
        const std::size_t along = strides.along;
        for (std::size_t k = 0; k < count; ++k)
            to[k * along] += from[k] * weight;
        if (darkest.empty())
            continue;
        for (std::size_t k = 0; k < count; ++k)
            to_darkest[k * along] = std::min(to_darkest[k * along], from_darkest[k]);
    }
}

// The average luminance of each target pixel from its sums over the source's
// area. Cannot fail.
void level_of(const std::vector<std::uint64_t>& sums, std::uint64_t area, std::vector<std::uint32_t>& level)
{
    for (std::size_t i = 0; i < sums.size(); ++i)
        level[i] = static_cast<std::uint32_t>(sums[i] / area);
}

// The luminance of each target pixel into levels.level, the area-weighted
// average of the source pixels it covers (scaled down, or stretched), and
// into levels.darkest the least luminance of those pixels.
// Cannot fail but by running out of memory.
void scale_by_area(const Picture& picture, const Options& options, Dimensions target, Levels& levels)
{
    const std::uint32_t w = picture.width;
    const std::uint32_t h = picture.height;
    const LinePieces columns = pieces_of({w, target.width});
    const LinePieces rows = pieces_of({h, target.height});
    std::vector<std::uint64_t> sums(std::size_t{target.width} * target.height, 0);
    std::vector<std::uint64_t> row_sum(std::size_t{target.width} + 1);
    std::vector<std::uint32_t> row_darkest(std::size_t{target.width} + 1);
    std::vector<std::uint32_t> luma;
    std::vector<std::uint64_t> running;
    luma.resize(w);
    for (std::uint32_t sy = 0; sy < h; ++sy) {
        luminance_row(picture.rgba + std::size_t{sy} * w * 4, w, options, luma.data());
        sum_row(luma.data(), w, columns, true, row_sum, row_darkest, running);
        add_row(row_sum, row_darkest, rows, sy, {1, target.width}, sums, levels.darkest);
    }
    level_of(sums, std::uint64_t{w} * h, levels.level);
}

// Stores the low 16 bits of value at at, little-endian. Cannot fail.
void put16(std::uint8_t* at, std::uint32_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Stores value at at, little-endian. Cannot fail.
void put32(std::uint8_t* at, std::uint32_t value)
{
    put16(at, value & 0xffffu);
    put16(at + 2, value >> 16);
}

// The headers and colours of every bitmap made here. The resolution is
// 2835 pixels per metre (72 dpi) both ways; both colours are used and
// important. Cannot fail.
void write_headers(Bitmap& out)
{
    std::uint8_t* b = out.data();
    namespace field = bitmap_field;
    std::fill(b, b + pixel_data_offset, std::uint8_t{0});
    b[field::type] = 'B';
    b[field::type + 1] = 'M';
    put32(b + field::file_size, bitmap_size);
    put32(b + field::data_offset, pixel_data_offset);
    put32(b + field::info_size, info_header_size);
    put32(b + field::width, side);
    put32(b + field::height, side);
    put16(b + field::planes, 1);
    put16(b + field::bit_count, 1);
    put32(b + field::compression, 0);
    put32(b + field::image_size, pixel_data_size);
    put32(b + field::x_resolution, 2835);
    put32(b + field::y_resolution, 2835);
    put32(b + field::colours_used, 2);
    put32(b + field::colours_important, 2);
    // Index 0 black (the ink), index 1 white, as blue, green, red, 0.
    std::uint8_t* white = b + field::colour_table + colour_entry_size;
    std::fill(white, white + 3, std::uint8_t{255});
}

// The luminance of each target pixel from the source pixel it enlarges
// (factor 1 when it is placed unscaled). Cannot fail but by running out of
// memory.
void scale_up(const Picture& picture, const Options& options, Dimensions target, std::vector<std::uint32_t>& level)
{
    // Each side is the picture's times factor.
    const std::uint32_t factor = target.width / picture.width;
    if (factor == 1) {
        for (std::uint32_t y = 0; y < target.height; ++y)
            luminance_row(picture.rgba + std::size_t{y} * picture.width * 4, picture.width, options,
                          &level[std::size_t{y} * target.width]);
        return;
    }
    std::vector<std::uint32_t> luma(picture.width);
    for (std::uint32_t y = 0; y < target.height; ++y) {
        if (y % factor == 0)
            luminance_row(picture.rgba + std::size_t{y / factor} * picture.width * 4, picture.width, options,
                          luma.data());
        std::uint32_t* to = &level[std::size_t{y} * target.width];
        for (std::uint32_t x = 0; x < target.width; ++x)
            to[x] = luma[x / factor];
    }
}

// The target's pixels after scaling down: those that cover ink of the
// picture, and those the threshold makes ink.
struct ScaledInk {
    const std::vector<std::uint8_t>& covered;
    const std::vector<std::uint8_t>& ink;
    Dimensions target;
};

// A target pixel's column and row.
struct Point {
    int x;
    int y;
};

// Whether the target pixel at p or one of its eight neighbours is ink.
// Cannot fail.
bool ink_near(const ScaledInk& scaled, Point p)
{
    const auto w = static_cast<int>(scaled.target.width);
    const auto h = static_cast<int>(scaled.target.height);
    for (int y = std::max(0, p.y - 1); y <= std::min(h - 1, p.y + 1); ++y)
        for (int x = std::max(0, p.x - 1); x <= std::min(w - 1, p.x + 1); ++x)
            if (scaled.ink[static_cast<std::size_t>(y) * scaled.target.width + static_cast<std::size_t>(x)] != 0)
                return true;
    return false;
}

// Whether more than an eighth of the target pixels that covered ink turned
// to paper in scaling down with no ink left beside them (an anti-aliased
// edge thins beside its stroke; a thin line breaks or goes); counts the
// pixels that covered ink into held. Cannot fail.
bool lines_lost(const ScaledInk& scaled, std::uint32_t& held)
{
    const auto w = static_cast<int>(scaled.target.width);
    const auto h = static_cast<int>(scaled.target.height);
    std::size_t holding = 0;
    std::size_t lost = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * scaled.target.width + static_cast<std::size_t>(x);
            if (scaled.covered[i] == 0)
                continue;
            ++holding;
            lost += ink_near(scaled, {x, y}) ? 0u : 1u;
        }
    held = static_cast<std::uint32_t>(holding);
    return lost * 8 > holding;
}

// Where the picture's top-left pixel goes in the square, and whether part of
// it falls outside. Cannot fail.
void place(const Options& options, Report& report)
{
    const auto tw = static_cast<int>(report.target_width);
    const auto th = static_cast<int>(report.target_height);
    report.x = 0;
    report.y = 0;
    if (options.placement == Placement::center) {
        report.x = (side - tw) / 2;
        report.y = (side - th) / 2;
    } else if (options.placement == Placement::at) {
        report.x = options.at_x;
        report.y = options.at_y;
    }
    report.clipped = report.x + tw > side || report.y + th > side;
}

// Stores the ink as 0 bits, the square's row y (side - 1 - y) rows from
// byte 62, the rest paper; gives the number of ink pixels. Cannot fail.
std::uint32_t write_pixels(const std::vector<std::uint8_t>& ink, const Report& report, Bitmap& out)
{
    const Dimensions target{report.target_width, report.target_height};
    const int left = report.x;
    const int top = report.y;
    std::uint8_t* pixels = out.data() + pixel_data_offset;
    std::fill(pixels, pixels + pixel_data_size, std::uint8_t{0xff});
    const int columns = std::min(static_cast<int>(target.width), side - left);
    const int rows = std::min(static_cast<int>(target.height), side - top);
    std::uint32_t total = 0;
    // The square's row, 1 for ink, then its bits, 0 for ink, from the top
    // bit of each byte.
    std::array<std::uint8_t, side> line{};
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* stored = pixels + static_cast<std::size_t>(side - 1 - (top + y)) * row_size;
        std::copy_n(&ink[static_cast<std::size_t>(y) * target.width], columns, &line[static_cast<std::size_t>(left)]);
        for (std::size_t k = 0; k < row_size; ++k) {
            std::uint32_t bits = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                bits = bits << 1 | line[k * 8 + i];
                total += line[k * 8 + i];
            }
            stored[k] = static_cast<std::uint8_t>(~bits);
        }
    }
    return total;
}

// Whether any pixel of the picture is less than fully opaque. Cannot fail.
bool has_transparency(const Picture& picture)
{
    const std::size_t count = std::size_t{picture.width} * picture.height;
    for (std::size_t i = 0; i < count; ++i)
        if (picture.rgba[i * 4 + 3] != 255)
            return true;
    return false;
}

// The smallest rectangle of the picture that holds every pixel that may
// become ink; empty (left past right) when it has no such pixel. Fails only
// by running out of memory.
struct Extent {
    std::uint32_t left;
    std::uint32_t top;
    std::uint32_t right;
    std::uint32_t bottom;
};

Extent ink_extent(const Picture& picture, const Options& options)
{
    const std::uint32_t paper = options.dither != Dither::none ? white_luminance : threshold_of(options);
    Extent e{picture.width, picture.height, 0, 0};
    std::vector<std::uint32_t> luma(picture.width);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        luminance_row(picture.rgba + std::size_t{y} * picture.width * 4, picture.width, options, luma.data());
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            if (luma[x] >= paper)
                continue;
            e.left = std::min(e.left, x);
            e.right = std::max(e.right, x);
            e.top = std::min(e.top, y);
            e.bottom = std::max(e.bottom, y);
        }
    }
    return e;
}

// The picture's ink extent, copied into kept; the picture itself when it has
// no such pixel. Fails only by running out of memory.
Picture trimmed(const Picture& picture, const Options& options, std::vector<std::uint8_t>& kept)
{
    const Extent e = ink_extent(picture, options);
    if (e.left > e.right)
        return picture;
    const std::uint32_t w = e.right - e.left + 1;
    const std::uint32_t h = e.bottom - e.top + 1;
    kept.resize(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        std::copy_n(picture.rgba + (std::size_t{e.top + y} * picture.width + e.left) * 4, std::size_t{w} * 4,
                    kept.data() + std::size_t{y} * w * 4);
    return {w, h, kept.data()};
}

} // namespace

Dimensions square_size(Dimensions picture, bool fit)
{
    const std::uint32_t s = side;
    const std::uint32_t w = picture.width;
    const std::uint32_t h = picture.height;
    if (w <= s && h <= s) {
        const std::uint32_t factor = fit ? std::min(s / w, s / h) : 1u;
        return {w * factor, h * factor};
    }
    if (w >= h)
        return {s, std::max(1u, static_cast<std::uint32_t>((std::uint64_t{h} * s + w / 2) / w))};
    return {std::max(1u, static_cast<std::uint32_t>((std::uint64_t{w} * s + h / 2) / h)), s};
}

Dimensions target_size(Dimensions picture, const Options& options)
{
    if (!options.stretch_width && !options.stretch_height)
        return square_size(picture, options.fit);
    const std::uint32_t s = side;
    return {options.stretch_width ? s : std::min(picture.width, s),
            options.stretch_height ? s : std::min(picture.height, s)};
}

Dimensions trimmed_size(const Picture& picture, const Options& options)
{
    const Extent e = ink_extent(picture, options);
    if (e.left > e.right)
        return {picture.width, picture.height};
    return {e.right - e.left + 1, e.bottom - e.top + 1};
}

bool dark_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    const std::array<std::uint8_t, 4> rgba = {red, green, blue, 0xFF};
    return luminance(rgba.data(), Options{}) < threshold_of(Options{});
}

void rgba_of_grey(const std::uint8_t* grey_alpha, std::uint32_t n, std::uint8_t* rgba)
{
    for (std::uint32_t i = 0; i < n; ++i, grey_alpha += 2, rgba += 4) {
        rgba[0] = rgba[1] = rgba[2] = grey_alpha[0];
        rgba[3] = grey_alpha[1];
    }
}

bool size_allowed(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= max_side && height <= max_side && width * height <= max_pixels;
}

namespace {

// Whether the options are in range. Cannot fail.
bool options_allowed(const Options& options)
{
    if (options.threshold_percent < 0 || options.threshold_percent > 100)
        return false;
    if (options.placement == Placement::at &&
        (options.at_x < 0 || options.at_x >= side || options.at_y < 0 || options.at_y >= side))
        return false;
    const int turn = options.rotate_degrees;
    return (turn == 0 || turn == 90 || turn == 180 || turn == 270) &&
           !(options.fit && (options.stretch_width || options.stretch_height));
}

// Whether a source of size is scaled to target by the box filter: down, or
// by other than a whole factor. Cannot fail.
bool by_area(Dimensions source, Dimensions target)
{
    // A narrow picture may keep its width and lose only height; a stretch
    // may scale each side by its own factor.
    const bool scaled_down = target.width < source.width || target.height < source.height;
    const std::uint32_t factor = target.width / source.width;
    const bool whole_factor = target.width == source.width * factor && target.height == source.height * factor;
    return scaled_down || !whole_factor;
}

// Makes the bitmap from the ink of each target pixel, and, scaled down, the
// least luminance each covers (darkest; empty when not told): the thin lines
// lost, the place and the pixels. Cannot fail but by running out of memory.
void bitmap_of_ink(const std::vector<std::uint8_t>& ink, const std::vector<std::uint32_t>& darkest, bool scaled_down,
                   const Options& options, Bitmap& out, Report& report)
{
    const Dimensions target{report.target_width, report.target_height};
    const std::uint32_t threshold = threshold_of(options);
    if (scaled_down && options.dither == Dither::none && !darkest.empty()) {
        // The target pixels that cover at least one source pixel of ink.
        std::vector<std::uint8_t> covered(darkest.size());
        for (std::size_t i = 0; i < darkest.size(); ++i)
            covered[i] = darkest[i] < threshold ? 1 : 0;
        report.thin_lines_lost = lines_lost({covered, ink, target}, report.ink_held);
    }
    place(options, report);
    write_headers(out);
    report.ink = write_pixels(ink, report, out);
    report.mostly_ink = report.ink > static_cast<std::uint32_t>(side * side / 2);
    report.no_ink = report.ink == 0;
}

// The ink of each target pixel of the report's target from its level, by
// the threshold or the dither. Cannot fail but by running out of memory.
std::vector<std::uint8_t> ink_of(const std::vector<std::uint32_t>& level, const Options& options, const Report& report)
{
    std::vector<std::uint8_t> ink(level.size());
    to_ink(level, {report.target_width, report.target_height}, options.dither, {threshold_of(options), white_luminance},
           ink);
    return ink;
}

// Scales the picture, trimmed already when asked, into levels: turned and
// scaled. Cannot fail but by running out of memory.
void scale_trimmed(const Picture& trimmed_picture, const Options& options, Levels& levels)
{
    Report& report = levels.report;
    report.trimmed_width = trimmed_picture.width;
    report.trimmed_height = trimmed_picture.height;
    std::vector<std::uint8_t> turned;
    const Picture source = orient(trimmed_picture, options, turned);
    const Dimensions target = target_size({source.width, source.height}, options);
    report.target_width = target.width;
    report.target_height = target.height;
    const std::size_t count = std::size_t{target.width} * target.height;
    levels.level.assign(count, 0);
    levels.darkest.clear();
    if (by_area({source.width, source.height}, target)) {
        levels.darkest.assign(count, no_pixel);
        scale_by_area(source, options, target, levels);
    } else {
        scale_up(source, options, target, levels.level);
    }
    levels.scaled_down = target.width < source.width || target.height < source.height;
}

// Prepares the picture, trimmed already when asked, into out: turned,
// scaled and made ink. Cannot fail but by running out of memory.
void prepare_trimmed(const Picture& trimmed_picture, const Options& options, Bitmap& out, Report& report)
{
    Levels levels;
    levels.report = report;
    scale_trimmed(trimmed_picture, options, levels);
    report = levels.report;
    bitmap_of_ink(ink_of(levels.level, options, report), levels.darkest, levels.scaled_down, options, out, report);
}

// The sums of the reduced copy's pixel: its alpha, and each colour times its
// alpha.
constexpr std::size_t copy_channels = 4;

} // namespace

Result prepare_bitmap(const Picture& picture, const Options& options, Bitmap& out, Report& report)
{
    if (!size_allowed(picture.width, picture.height) || picture.rgba == nullptr)
        return Result::bad_size;
    if (!options_allowed(options))
        return Result::bad_options;
    if (options.opaque && !has_transparency(picture))
        return Result::not_transparent;
    report = Report{};
    report.source_width = picture.width;
    report.source_height = picture.height;
    std::vector<std::uint8_t> kept;
    prepare_trimmed(options.trim ? trimmed(picture, options, kept) : picture, options, out, report);
    return Result::ok;
}

Result prepare_levels(const Picture& picture, const Options& options, Levels& levels)
{
    if (!size_allowed(picture.width, picture.height) || picture.rgba == nullptr)
        return Result::bad_size;
    if (!options_allowed(options) || options.trim)
        return Result::bad_options;
    if (options.opaque && !has_transparency(picture))
        return Result::not_transparent;
    levels.report = Report{};
    levels.report.source_width = picture.width;
    levels.report.source_height = picture.height;
    scale_trimmed(picture, options, levels);
    return Result::ok;
}

void bitmap_of_levels(const Levels& levels, const Options& options, Bitmap& out, Report& report)
{
    report = levels.report;
    bitmap_of_ink(ink_of(levels.level, options, report), levels.darkest, levels.scaled_down, options, out, report);
}

RowPreparation::RowPreparation(const Options& options, bool keep_copy, std::uint64_t stream_above)
    : options_(options), keep_copy_(keep_copy), stream_above_(stream_above)
{
}

bool RowPreparation::wants_rows(std::uint32_t width, std::uint32_t height, int orientation)
{
    if (pass_ == 0) {
        // Small pictures, and those the preparation refuses, are prepared
        // whole, as they are.
        if (!size_allowed(width, height) || std::uint64_t{width} * height <= stream_above_ ||
            !options_allowed(options_))
            return false;
        pass_ = 1;
        width_ = width;
        height_ = height;
        orientation_ = orientation;
        right_ = width - 1;
        bottom_ = height - 1;
        left_ = top_ = 0;
        if (keep_copy_) {
            // The smallest whole factor that brings the copy within the
            // pixels of a whole picture: at most 12 for the largest picture,
            // so that each sum, of at most 12 * 12 * 255 * 255, fits 32 bits.
            factor_ = 1;
            const auto copy_size = [&](std::uint32_t f) {
                return std::uint64_t{(width + f - 1) / f} * ((height + f - 1) / f);
            };
            while (copy_size(factor_) > whole_pixels)
                ++factor_;
            copy_width_ = (width + factor_ - 1) / factor_;
            copy_height_ = (height + factor_ - 1) / factor_;
            copy_sums_.assign(std::size_t{copy_width_} * copy_height_ * copy_channels, 0);
        }
        if (!options_.trim)
            start_sums();
        return true;
    }
    // The same picture again, for the pass after the extent.
    rows_taken_ = 0;
    return width == width_ && height == height_ && orientation == orientation_;
}

void RowPreparation::start_sums()
{
    in_place_ = false;
    const std::uint32_t w = right_ - left_ + 1;
    const std::uint32_t h = bottom_ - top_ + 1;
    const Turn turn = then(upright_turn(orientation_), options_turn(options_));
    const Dimensions source = turned_size({w, h}, turn);
    target_ = target_size(source, options_);
    const bool placed = target_.width == source.width && target_.height == source.height;
    if (!by_area(source, target_) && !placed) {
        // Scaled up: kept, and prepared whole.
        kept_.assign(std::size_t{w} * h * 4, 0);
        return;
    }
    // Along a stored row lies the turned picture's row, or its column when
    // transposed; mirrored, from its far end.
    const Line x_line{source.width, target_.width};
    const Line y_line{source.height, target_.height};
    along_ = pieces_of(turn.transpose ? y_line : x_line, turn.transpose ? turn.mirror_y : turn.mirror_x);
    across_ = pieces_of(turn.transpose ? x_line : y_line, turn.transpose ? turn.mirror_x : turn.mirror_y);
    along_count_ = turn.transpose ? target_.height : target_.width;
    stride_along_ = turn.transpose ? target_.width : 1;
    stride_across_ = turn.transpose ? 1 : target_.width;
    if (placed) {
        // Placed as it is: each pixel's luminance is its target pixel's level.
        placed_.assign(std::size_t{target_.width} * target_.height, 0);
        in_place_ = !turn.transpose && !turn.mirror_x;
        return;
    }
    sums_.assign(std::size_t{target_.width} * target_.height, 0);
    // The least luminances only for the advice, which alone reads the lines
    // lost.
    darkest_.assign(keep_copy_ ? sums_.size() : 0, no_pixel);
    row_sum_.assign(std::size_t{along_count_} + 1, 0);
    row_darkest_.assign(std::size_t{along_count_} + 1, no_pixel);
}

void RowPreparation::take_row(std::uint32_t y, const std::uint8_t* rgba)
{
    if (pass_ == 0 || y >= height_)
        return;
    ++rows_taken_;
    if (pass_ == 1) {
        if (options_.opaque && !transparent_)
            for (std::uint32_t x = 0; x < width_ && !transparent_; ++x)
                transparent_ = rgba[std::size_t{x} * 4 + 3] != 255;
        if (keep_copy_)
            add_to_copy(y, rgba);
        if (options_.trim) {
            add_extent(y, rgba);
            return;
        }
    }
    if (y < top_ || y > bottom_)
        return;
    const std::uint8_t* from = rgba + std::size_t{left_} * 4;
    const std::uint32_t w = right_ - left_ + 1;
    if (!kept_.empty()) {
        std::copy_n(from, std::size_t{w} * 4, &kept_[std::size_t{y - top_} * w * 4]);
        return;
    }
    luminance_row(from, w, options_, row_luminances(y));
    add_sums(y);
}

void RowPreparation::take_given_row(std::uint32_t y, const std::uint8_t* pixels, MakeLuminances luminances,
                                    MakeRgba to_rgba)
{
    // Where only the sums take the row, its luminances straight from it;
    // elsewhere its colours are read.
    if (pass_ == 1 && !keep_copy_ && !options_.trim && !options_.opaque && kept_.empty() && y < height_) {
        ++rows_taken_;
        luminances(pixels, width_, options_, row_luminances(y));
        add_sums(y);
        return;
    }
    made_rgba_.resize(std::size_t{width_} * 4);
    to_rgba(pixels, width_, made_rgba_.data());
    take_row(y, made_rgba_.data());
}

void RowPreparation::take_grey_row(std::uint32_t y, const std::uint8_t* grey_alpha)
{
    take_given_row(y, grey_alpha, grey_luminance_row, rgba_of_grey);
}

void RowPreparation::take_rgb_row(std::uint32_t y, const std::uint8_t* rgb)
{
    take_given_row(y, rgb, rgb_luminance_row, rgba_of_rgb);
}

std::uint32_t* RowPreparation::row_luminances(std::uint32_t y)
{
    if (in_place_)
        return &placed_[across_.target[across_.first[y - top_]] * stride_across_];
    luma_.resize(std::size_t{right_} - left_ + 1);
    return luma_.data();
}

void RowPreparation::add_sums(std::uint32_t y)
{
    if (in_place_)
        return;
    if (!placed_.empty()) {
        // Each pixel falls on one target pixel, a piece of its own.
        std::uint32_t* row = &placed_[across_.target[across_.first[y - top_]] * stride_across_];
        const std::uint32_t* targets = along_.target.data();
        const std::uint32_t* luma = luma_.data();
        for (std::size_t x = 0; x < luma_.size(); ++x)
            row[targets[x] * stride_along_] = luma[x];
        return;
    }
    sum_row(luma_.data(), right_ - left_ + 1, along_, keep_copy_, row_sum_, row_darkest_, running_);
    add_row(row_sum_, row_darkest_, across_, y - top_, {stride_along_, stride_across_}, sums_, darkest_);
}

void RowPreparation::add_extent(std::uint32_t y, const std::uint8_t* rgba)
{
    const std::uint32_t paper = options_.dither != Dither::none ? white_luminance : threshold_of(options_);
    luma_.resize(width_);
    luminance_row(rgba, width_, options_, luma_.data());
    for (std::uint32_t x = 0; x < width_; ++x) {
        if (luma_[x] >= paper)
            continue;
        if (!found_ink_) {
            left_ = right_ = x;
            top_ = bottom_ = y;
            found_ink_ = true;
        }
        left_ = std::min(left_, x);
        right_ = std::max(right_, x);
        top_ = std::min(top_, y);
        bottom_ = std::max(bottom_, y);
    }
}

void RowPreparation::add_to_copy(std::uint32_t y, const std::uint8_t* rgba)
{
    // In locals, which the stores into the sums cannot change.
    const std::uint32_t width = width_;
    const std::uint32_t factor = factor_;
    std::uint32_t* s = &copy_sums_[std::size_t{y / factor} * copy_width_ * copy_channels];
    const std::uint8_t* p = rgba;
    for (std::uint32_t x = 0; x < width; s += copy_channels) {
        std::uint32_t r = 0;
        std::uint32_t g = 0;
        std::uint32_t b = 0;
        std::uint32_t alpha = 0;
        for (const std::uint32_t end = std::min(width, x + factor); x < end; ++x, p += 4) {
            const std::uint32_t a = p[3];
            r += p[0] * a;
            g += p[1] * a;
            b += p[2] * a;
            alpha += a;
        }
        s[0] += r;
        s[1] += g;
        s[2] += b;
        s[3] += alpha;
    }
}

bool RowPreparation::another_pass()
{
    if (pass_ != 1 || !options_.trim)
        return false;
    pass_ = 2;
    if (!found_ink_) {
        left_ = top_ = 0;
        right_ = width_ - 1;
        bottom_ = height_ - 1;
    }
    start_sums();
    return true;
}

Result RowPreparation::finish(Bitmap& out, Report& report)
{
    if (pass_ == 0 || (options_.trim && pass_ != 2) || rows_taken_ != height_)
        return Result::bad_size;
    if (options_.opaque && !transparent_)
        return Result::not_transparent;
    const Turn upright = upright_turn(orientation_);
    const Dimensions source = turned_size({width_, height_}, upright);
    const Dimensions crop{right_ - left_ + 1, bottom_ - top_ + 1};
    const Dimensions kept = turned_size(crop, upright);
    report = Report{};
    report.source_width = source.width;
    report.source_height = source.height;
    if (!kept_.empty()) {
        std::vector<std::uint8_t> standing;
        prepare_trimmed(turned({crop.width, crop.height, kept_.data()}, upright, standing), options_, out, report);
        return Result::ok;
    }
    report.trimmed_width = kept.width;
    report.trimmed_height = kept.height;
    report.target_width = target_.width;
    report.target_height = target_.height;
    if (!placed_.empty()) {
        bitmap_of_ink(ink_of(placed_, options_, report), {}, false, options_, out, report);
        return Result::ok;
    }
    const std::uint64_t area = std::uint64_t{kept.width} * kept.height;
    const Dimensions scaled = turned_size(kept, options_turn(options_));
    const bool scaled_down = target_.width < scaled.width || target_.height < scaled.height;
    if (options_.dither == Dither::none) {
        // A level, sum / area rounded down, is below the threshold when the
        // sum is below the threshold times the area: no level is needed.
        const std::uint64_t below = std::uint64_t{threshold_of(options_)} * area;
        std::vector<std::uint8_t> ink(sums_.size());
        for (std::size_t i = 0; i < sums_.size(); ++i)
            ink[i] = sums_[i] < below ? 1 : 0;
        bitmap_of_ink(ink, darkest_, scaled_down, options_, out, report);
        return Result::ok;
    }
    std::vector<std::uint32_t> level(sums_.size());
    level_of(sums_, area, level);
    bitmap_of_ink(ink_of(level, options_, report), darkest_, scaled_down, options_, out, report);
    return Result::ok;
}

Picture RowPreparation::reduced_copy()
{
    if (copy_sums_.empty())
        return {};
    const std::size_t count = std::size_t{copy_width_} * copy_height_;
    copy_.assign(count * 4, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t* s = &copy_sums_[i * copy_channels];
        // The pixels of the block, fewer at the right and bottom edges.
        const std::uint32_t bx = static_cast<std::uint32_t>(i % copy_width_);
        const std::uint32_t by = static_cast<std::uint32_t>(i / copy_width_);
        const std::uint32_t n = (std::min(width_, (bx + 1) * factor_) - bx * factor_) *
                                (std::min(height_, (by + 1) * factor_) - by * factor_);
        std::uint8_t* p = &copy_[i * 4];
        p[3] = static_cast<std::uint8_t>((s[3] + n / 2) / n);
        for (int c = 0; c < 3; ++c)
            p[c] = s[3] == 0 ? 0 : static_cast<std::uint8_t>((s[c] + s[3] / 2) / s[3]);
    }
    return turned({copy_width_, copy_height_, copy_.data()}, upright_turn(orientation_), copy_upright_);
}

} // namespace prepare

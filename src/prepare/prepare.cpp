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
    return weight_r * (r * a + paper) + weight_g * (g * a + paper) + weight_b * (b * a + paper);
}

// How a line (a row or a column) of n source pixels falls on t target
// pixels: the source pixel i spans [i * t, (i + 1) * t) and the target pixel
// j spans [j * n, (j + 1) * n), so it gives each target pixel it overlaps
// the units they share; a source pixel overlaps at most two when t <= n.
struct Piece {
    std::uint32_t target;
    std::uint32_t weight;
};

struct Line {
    std::uint32_t n;
    std::uint32_t t;
};

// The pieces of each source pixel of the line, those of pixel i from
// first[i] to first[i + 1]. Cannot fail but by running out of memory.
struct Pieces {
    std::vector<Piece> pieces;
    std::vector<std::size_t> first;
};

// Where each source pixel of the line falls. Cannot fail but by running out
// of memory.
Pieces pieces_of(Line line)
{
    const std::uint64_t n = line.n;
    const std::uint64_t t = line.t;
    Pieces out;
    out.first.reserve(n + 1);
    out.pieces.reserve(n + t);
    for (std::uint64_t i = 0; i < n; ++i) {
        out.first.push_back(out.pieces.size());
        const std::uint64_t start = i * t;
        const std::uint64_t end = start + t;
        for (std::uint64_t j = start / n; j * n < end; ++j) {
            const std::uint64_t from = std::max(start, j * n);
            const std::uint64_t to = std::min(end, (j + 1) * n);
            out.pieces.push_back({static_cast<std::uint32_t>(j), static_cast<std::uint32_t>(to - from)});
        }
    }
    out.first.push_back(out.pieces.size());
    return out;
}

// The luminance of each target pixel, the area-weighted average of the
// source pixels it covers (scaled down, or stretched); holds_ink marks the
// target pixels that cover at least one source pixel below the threshold.
// Cannot fail but by running out of memory.
void scale_by_area(const Picture& picture, const Options& options, Dimensions target, std::vector<std::uint32_t>& level,
                   std::vector<std::uint8_t>& holds_ink)
{
    const std::uint32_t w = picture.width;
    const std::uint32_t h = picture.height;
    const std::uint32_t tw = target.width;
    const std::uint32_t th = target.height;
    const std::uint32_t threshold = threshold_of(options);
    const Pieces columns = pieces_of({w, tw});
    const Pieces rows = pieces_of({h, th});
    std::vector<std::uint64_t> sums(std::size_t{tw} * th, 0);
    std::vector<std::uint64_t> row_sum(tw);
    std::vector<std::uint8_t> row_ink(tw);
    for (std::uint32_t sy = 0; sy < h; ++sy) {
        std::fill(row_sum.begin(), row_sum.end(), 0);
        std::fill(row_ink.begin(), row_ink.end(), 0);
        const std::uint8_t* p = picture.rgba + std::size_t{sy} * w * 4;
        for (std::uint32_t sx = 0; sx < w; ++sx, p += 4) {
            const std::uint32_t y = luminance(p, options);
            const std::uint8_t ink = y < threshold ? 1 : 0;
            for (std::size_t c = columns.first[sx]; c < columns.first[sx + 1]; ++c) {
                const Piece piece = columns.pieces[c];
                row_sum[piece.target] += std::uint64_t{y} * piece.weight;
                row_ink[piece.target] |= ink;
            }
        }
        for (std::size_t r = rows.first[sy]; r < rows.first[sy + 1]; ++r) {
            const Piece piece = rows.pieces[r];
            std::uint64_t* line = &sums[std::size_t{piece.target} * tw];
            std::uint8_t* ink_line = &holds_ink[std::size_t{piece.target} * tw];
            for (std::uint32_t tx = 0; tx < tw; ++tx) {
                line[tx] += row_sum[tx] * piece.weight;
                ink_line[tx] |= row_ink[tx];
            }
        }
    }
    const std::uint64_t area = std::uint64_t{w} * h;
    for (std::size_t i = 0; i < sums.size(); ++i)
        level[i] = static_cast<std::uint32_t>(sums[i] / area);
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
// (factor 1 when it is placed unscaled). Cannot fail.
void scale_up(const Picture& picture, const Options& options, Dimensions target, std::vector<std::uint32_t>& level)
{
    const std::uint32_t factor = target.width / picture.width;
    for (std::uint32_t y = 0; y < target.height; ++y) {
        const std::uint8_t* row = picture.rgba + std::size_t{y / factor} * picture.width * 4;
        for (std::uint32_t x = 0; x < target.width; ++x)
            level[std::size_t{y} * target.width + x] = luminance(row + std::size_t{x / factor} * 4, options);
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
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* stored = pixels + static_cast<std::size_t>(side - 1 - (top + y)) * row_size;
        const std::uint8_t* source = &ink[static_cast<std::size_t>(y) * target.width];
        for (int x = 0; x < columns; ++x) {
            if (source[x] == 0)
                continue;
            const int column = left + x;
            stored[column / 8] = static_cast<std::uint8_t>(stored[column / 8] & ~(0x80u >> (column % 8)));
            ++total;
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
// become ink, copied into kept; the picture itself when it has no such
// pixel. Fails only by running out of memory.
Picture trimmed(const Picture& picture, const Options& options, std::vector<std::uint8_t>& kept)
{
    const std::uint32_t paper = options.dither != Dither::none ? white_luminance : threshold_of(options);
    std::uint32_t left = picture.width;
    std::uint32_t right = 0;
    std::uint32_t top = picture.height;
    std::uint32_t bottom = 0;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.rgba + std::size_t{y} * picture.width * 4;
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            if (luminance(row + std::size_t{x} * 4, options) >= paper)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (left > right)
        return picture;
    const std::uint32_t w = right - left + 1;
    const std::uint32_t h = bottom - top + 1;
    kept.resize(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        std::copy_n(picture.rgba + (std::size_t{top + y} * picture.width + left) * 4, std::size_t{w} * 4,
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

bool dark_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    const std::array<std::uint8_t, 4> rgba = {red, green, blue, 0xFF};
    return luminance(rgba.data(), Options{}) < threshold_of(Options{});
}

bool size_allowed(std::uint64_t width, std::uint64_t height)
{
    return width > 0 && height > 0 && width <= max_side && height <= max_side && width * height <= max_pixels;
}

Result prepare_bitmap(const Picture& picture, const Options& options, Bitmap& out, Report& report)
{
    if (!size_allowed(picture.width, picture.height) || picture.rgba == nullptr)
        return Result::bad_size;
    if (options.threshold_percent < 0 || options.threshold_percent > 100)
        return Result::bad_options;
    if (options.placement == Placement::at &&
        (options.at_x < 0 || options.at_x >= side || options.at_y < 0 || options.at_y >= side))
        return Result::bad_options;
    const int turn = options.rotate_degrees;
    if ((turn != 0 && turn != 90 && turn != 180 && turn != 270) ||
        (options.fit && (options.stretch_width || options.stretch_height)))
        return Result::bad_options;

    if (options.opaque && !has_transparency(picture))
        return Result::not_transparent;

    report = Report{};
    report.source_width = picture.width;
    report.source_height = picture.height;
    std::vector<std::uint8_t> kept;
    const Picture trimmed_picture = options.trim ? trimmed(picture, options, kept) : picture;
    report.trimmed_width = trimmed_picture.width;
    report.trimmed_height = trimmed_picture.height;
    std::vector<std::uint8_t> turned;
    const Picture source = orient(trimmed_picture, options, turned);
    const Dimensions target = target_size({source.width, source.height}, options);
    report.target_width = target.width;
    report.target_height = target.height;

    const std::size_t count = std::size_t{target.width} * target.height;
    std::vector<std::uint32_t> level(count);
    std::vector<std::uint8_t> holds_ink;
    // A narrow picture may keep its width and lose only height; a stretch
    // may scale each side by its own factor.
    const bool scaled_down = target.width < source.width || target.height < source.height;
    const std::uint32_t factor = target.width / source.width;
    const bool whole_factor = target.width == source.width * factor && target.height == source.height * factor;
    if (scaled_down || !whole_factor) {
        holds_ink.assign(count, 0);
        scale_by_area(source, options, target, level, holds_ink);
    } else {
        scale_up(source, options, target, level);
    }
    std::vector<std::uint8_t> ink(count);
    to_ink(level, target, options.dither, {threshold_of(options), white_luminance}, ink);
    if (scaled_down && options.dither == Dither::none)
        report.thin_lines_lost = lines_lost({holds_ink, ink, target}, report.ink_held);

    place(options, report);
    write_headers(out);
    report.ink = write_pixels(ink, report, out);
    report.mostly_ink = report.ink > static_cast<std::uint32_t>(side * side / 2);
    report.no_ink = report.ink == 0;
    return Result::ok;
}

} // namespace prepare

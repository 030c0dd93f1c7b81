#include "prepare/advice.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "prepare/quote.h"

namespace prepare {

namespace {

// Luminance as the core measures it, on white paper, from 0 to white.
constexpr std::uint32_t white = 255u * 255u * 10000u;
constexpr std::uint32_t percent = white / 100;

std::uint32_t luminance_of(const std::uint8_t* p)
{
    const std::uint32_t a = p[3];
    const std::uint32_t paper = 255u * (255u - a);
    return 2126u * (p[0] * a + paper) + 7152u * (p[1] * a + paper) + 722u * (p[2] * a + paper);
}

// What the picture's own pixels are, before any option: the counts of the
// kinds of pixel the advice tells apart.
struct Survey {
    std::uint64_t pixels = 0;
    std::uint64_t opaque = 0; // at least half opaque
    std::uint64_t transparent = 0; // less than half opaque
    std::uint64_t light_opaque = 0; // opaque and at or above the threshold
    std::uint64_t coloured = 0; // opaque, its channels far apart
    std::uint64_t shape = 0; // opaque and not white
    // Opaque pixels in flat areas (each of the four beside it within 2 %):
    // below the threshold, and from it up to white; the luminance under
    // which 98 % of the flat shape lies.
    std::uint64_t flat_dark = 0;
    std::uint64_t flat_light = 0;
    std::uint32_t flat_shape_top = 0;
    // Of the picture's edge: the pixels transparent or white.
    std::uint64_t edge = 0;
    std::uint64_t edge_paper = 0;
    // The opaque pixels by luminance, in 32 steps; the flat shape's by
    // luminance in percent.
    std::array<std::uint64_t, 32> tones{};
    std::array<std::uint64_t, 101> flat_shape{};
};

// Near white: paper on a scan is darker, but a drawing's ground is white.
constexpr std::uint32_t white_from = 92 * percent;

// The luminances of three rows of the picture, those above and below the
// one surveyed empty at its edges: each pixel's worked out once, and the
// advice takes no memory of the picture's size.
struct Rows {
    std::uint32_t width;
    const std::uint32_t* above;
    const std::uint32_t* row;
    const std::uint32_t* below;
};

// Whether the four pixels beside the one at x of rows (those in the
// picture) are within 2 % of its luminance. Cannot fail.
bool flat_at(Rows rows, std::uint32_t x)
{
    const std::uint32_t l = rows.row[x];
    const auto near = [&](std::uint32_t m) { return (m > l ? m - l : l - m) <= 2 * percent; };
    return (x == 0 || near(rows.row[x - 1])) && (x == rows.width - 1 || near(rows.row[x + 1])) &&
           (rows.above == nullptr || near(rows.above[x])) && (rows.below == nullptr || near(rows.below[x]));
}

// Counts the opaque pixel at p, of luminance l, by its tone, its lightness
// and its colour. Cannot fail.
void count_opaque(Survey& s, const std::uint8_t* p, std::uint32_t l, std::uint32_t threshold)
{
    ++s.opaque;
    ++s.tones[std::min<std::uint32_t>(31, l / (white / 32))];
    s.light_opaque += l >= threshold ? 1u : 0u;
    const std::uint32_t low = std::min({p[0], p[1], p[2]});
    const std::uint32_t high = std::max({p[0], p[1], p[2]});
    s.coloured += high - low > 64 ? 1u : 0u;
}

// Counts the pixel at x of a row of picture, at p, whose row's luminances
// and its neighbours' are rows, into s, but for the picture's edge. Cannot
// fail.
void survey_pixel(Survey& s, const std::uint8_t* p, std::uint32_t x, Rows rows, std::uint32_t threshold)
{
    const bool opaque = p[3] >= 128;
    const std::uint32_t l = rows.row[x];
    if (!opaque) {
        ++s.transparent;
        return;
    }
    count_opaque(s, p, l, threshold);
    if (l >= white_from)
        return;
    ++s.shape;
    if (!flat_at(rows, x))
        return;
    ++(l < threshold ? s.flat_dark : s.flat_light);
    ++s.flat_shape[l / percent];
}

// The luminances of row y of picture into out. Cannot fail.
void luminance_row(const Picture& picture, std::uint32_t y, std::vector<std::uint32_t>& out)
{
    const std::uint8_t* p = picture.rgba + std::size_t{y} * picture.width * 4;
    for (std::uint32_t x = 0; x < picture.width; ++x)
        out[x] = luminance_of(p + std::size_t{x} * 4);
}

// Counts the kinds of pixel of picture. Fails only by running out of
// memory.
Survey survey_of(const Picture& picture, const Options& options)
{
    Survey s;
    const std::uint32_t threshold = static_cast<std::uint32_t>(options.threshold_percent) * percent;
    s.pixels = std::size_t{picture.width} * picture.height;
    std::array<std::vector<std::uint32_t>, 3> luma;
    for (std::vector<std::uint32_t>& row : luma)
        row.resize(picture.width);
    if (picture.height > 0)
        luminance_row(picture, 0, luma[1]);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const bool last = y + 1 == picture.height;
        if (!last)
            luminance_row(picture, y + 1, luma[2]);
        const Rows rows{picture.width, y == 0 ? nullptr : luma[0].data(), luma[1].data(),
                        last ? nullptr : luma[2].data()};
        const std::uint8_t* p = picture.rgba + std::size_t{y} * picture.width * 4;
        for (std::uint32_t x = 0; x < picture.width; ++x)
            survey_pixel(s, p + std::size_t{x} * 4, x, rows, threshold);
        // The picture's edge: its first and last rows whole, and the first
        // and last pixels of the others.
        const bool edge_row = y == 0 || last;
        const std::uint32_t step = edge_row ? 1 : std::max<std::uint32_t>(1, picture.width - 1);
        for (std::uint32_t x = 0; x < picture.width; x += step) {
            ++s.edge;
            s.edge_paper += p[std::size_t{x} * 4 + 3] < 128 || rows.row[x] >= white_from ? 1u : 0u;
        }
        // The row surveyed is the next one's above; the one below, its own.
        std::swap(luma[0], luma[1]);
        std::swap(luma[1], luma[2]);
    }
    const std::uint64_t flat = s.flat_dark + s.flat_light;
    std::uint64_t below = 0;
    for (std::uint32_t v = 0; v < s.flat_shape.size() && below * 50 < flat * 49; ++v) {
        below += s.flat_shape[v];
        s.flat_shape_top = v + 1;
    }
    return s;
}

// Many tones and few of them at two peaks: a photograph or a painting.
bool continuous_tone(const Survey& s)
{
    std::size_t peak = 0;
    for (std::size_t i = 0; i < s.tones.size(); ++i)
        peak = s.tones[i] > s.tones[peak] ? i : peak;
    std::uint64_t at_peaks = 0;
    std::size_t second = peak == 0 ? 2 : 0;
    for (std::size_t i = 0; i < s.tones.size(); ++i)
        if ((i + 1 < peak || i > peak + 1) && s.tones[i] > s.tones[second])
            second = i;
    std::size_t used = 0;
    for (std::size_t i = 0; i < s.tones.size(); ++i) {
        used += s.tones[i] * 200 >= s.opaque ? 1u : 0u;
        const bool near_peak = (i + 1 >= peak && i <= peak + 1) || (i + 1 >= second && i <= second + 1);
        at_peaks += near_peak ? s.tones[i] : 0u;
    }
    return s.opaque * 2 >= s.pixels && used >= 12 && at_peaks * 100 < s.opaque * 65;
}

// Whether the square's pixel x, y is ink in bitmap. Cannot fail.
bool ink_at(const Bitmap& bitmap, int x, int y)
{
    const std::uint8_t byte =
        bitmap[pixel_data_offset + static_cast<std::size_t>(side - 1 - y) * row_size + static_cast<std::size_t>(x / 8)];
    return (byte & (0x80u >> (x % 8))) == 0;
}

// The part of the square the picture covers.
struct Area {
    int left, top, right, bottom;
    std::uint64_t size() const { return std::uint64_t(right - left) * std::uint64_t(bottom - top); }
};

Area area_of(const Report& r)
{
    return {r.x, r.y, std::min(side, r.x + static_cast<int>(r.target_width)),
            std::min(side, r.y + static_cast<int>(r.target_height))};
}

// The share of the area's edge that is ink, in percent. Cannot fail.
std::uint64_t edge_ink_percent(const Bitmap& bitmap, Area a)
{
    std::uint64_t edge = 0;
    std::uint64_t ink = 0;
    for (int y = a.top; y < a.bottom; ++y)
        for (int x = a.left; x < a.right; ++x)
            if (x == a.left || y == a.top || x == a.right - 1 || y == a.bottom - 1) {
                ++edge;
                ink += ink_at(bitmap, x, y) ? 1u : 0u;
            }
    return edge == 0 ? 0 : ink * 100 / edge;
}

// How far apart two bitmaps' tones are over the area: the mean difference
// of their ink in blocks of 8 x 8 pixels, in percent. Cannot fail.
std::uint64_t tone_difference(const Bitmap& a, const Bitmap& b, Area area)
{
    std::uint64_t total = 0;
    std::uint64_t blocks = 0;
    for (int by = area.top; by + 8 <= area.bottom; by += 8)
        for (int bx = area.left; bx + 8 <= area.right; bx += 8) {
            int difference = 0;
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x)
                    difference += (ink_at(a, x, y) ? 1 : 0) - (ink_at(b, x, y) ? 1 : 0);
            total += static_cast<std::uint64_t>(std::abs(difference));
            ++blocks;
        }
    return blocks == 0 ? 0 : total * 100 / (blocks * 64);
}

// A trial: the picture prepared under other options.
struct Trial {
    bool ok = false;
    Bitmap bitmap{};
    Report report;
};

Trial trial(const Picture& picture, const Options& options)
{
    Trial t;
    t.ok = prepare_bitmap(picture, options, t.bitmap, t.report) == Result::ok;
    return t;
}

// What the opaque pixels of the picture cover in the square, estimated from
// its share of the picture. Cannot fail.
std::uint64_t in_square(std::uint64_t count, const Survey& s, const Report& r)
{
    return s.pixels == 0 ? 0 : count * std::uint64_t{r.target_width} * r.target_height / s.pixels;
}

Advice advice(std::string problem, const Options& options, const Trial& t)
{
    return {std::move(problem), options, t.report.ink};
}

// What each piece of advice looks at: the picture, the user's options, the
// bitmap and report they made, and the survey of the picture.
struct Prepared {
    const Picture& picture;
    const Options& options;
    const Bitmap& bitmap;
    const Report& report;
    Survey survey;
    Area area;
    std::uint64_t ink;
    // The picture scaled under the user's options, once, when a trial asks.
    mutable std::optional<Levels> levels;
    mutable bool levels_ok = false;
};

// A trial under options that differ from the user's at most in the threshold
// and the dither: from the picture scaled once under the user's, but with
// trim, whose crop depends on both. Fails only by running out of memory.
Trial trial_after_scaling(const Prepared& r, const Options& options)
{
    if (r.options.trim)
        return trial(r.picture, options);
    if (!r.levels) {
        r.levels.emplace();
        r.levels_ok = prepare_levels(r.picture, r.options, *r.levels) == Result::ok;
    }
    Trial t;
    t.ok = r.levels_ok;
    if (t.ok)
        bitmap_of_levels(*r.levels, options, t.bitmap, t.report);
    return t;
}

// A photograph or a painting made a silhouette: --dither. None when
// dithering changes little. Fails only by running out of memory.
std::optional<Advice> dither_advice(const Prepared& r)
{
    const Survey& s = r.survey;
    if (!continuous_tone(s) || (s.edge_paper * 2 >= s.edge && s.coloured * 10 >= s.opaque))
        return std::nullopt;
    Options o = r.options;
    o.dither = Dither::floyd_steinberg;
    const Trial t = trial_after_scaling(r, o);
    if (!t.ok || tone_difference(r.bitmap, t.bitmap, r.area) < 12)
        return std::nullopt;
    return advice("the picture has many shades of grey, which the threshold makes a silhouette; --dither keeps them", o,
                  t);
}

// A light coloured shape on paper that the threshold breaks: the threshold
// above its flat areas. Fails only by running out of memory.
std::optional<Advice> shape_threshold_advice(const Prepared& r)
{
    const Survey& s = r.survey;
    const std::uint64_t flat = s.flat_dark + s.flat_light;
    if (s.edge_paper * 10 < s.edge * 9 || s.flat_light * 5 < flat || s.flat_light * 200 < s.pixels ||
        s.coloured * 10 < s.opaque)
        return std::nullopt;
    Options o = r.options;
    o.threshold_percent = static_cast<int>(std::min<std::uint32_t>(95, s.flat_shape_top + 1));
    const Trial t = trial_after_scaling(r, o);
    const std::uint64_t shape_area = in_square(s.shape, s, r.report);
    if (o.threshold_percent <= r.options.threshold_percent || !t.ok || std::uint64_t{t.report.ink} * 5 < r.ink * 6 ||
        std::uint64_t{t.report.ink} * 10 > shape_area * 12)
        return std::nullopt;
    return advice("the threshold keeps " + std::to_string(r.ink * 100 / std::max<std::uint64_t>(1, shape_area)) +
                      " % of the picture's coloured shape; --threshold " + std::to_string(o.threshold_percent) +
                      " keeps it whole",
                  o, t);
}

// A light picture on a transparent ground, little of it ink: --invert, or
// else --opaque. Fails only by running out of memory.
std::optional<Advice> transparent_ground_advice(const Prepared& r)
{
    const Survey& s = r.survey;
    const std::uint64_t opaque_area = in_square(s.opaque, s, r.report);
    if (r.options.invert || s.transparent * 10 < s.pixels || s.opaque * 100 < s.pixels ||
        s.light_opaque * 2 < s.opaque || r.ink * 10 > opaque_area)
        return std::nullopt;
    const std::string little = r.ink == 0 ? "no ink" : "almost no ink";
    Options o = r.options;
    o.invert = true;
    Trial t = trial(r.picture, o);
    if (t.ok && std::uint64_t{t.report.ink} * 2 >= opaque_area)
        return advice(
            little + ": the picture is light on a transparent ground; --invert makes the light pixels the ink", o, t);
    o = r.options;
    o.opaque = true;
    t = trial(r.picture, o);
    if (t.ok && std::uint64_t{t.report.ink} * 2 >= opaque_area)
        return advice(little + ": the picture is light on a transparent ground; --opaque makes its shape the ink", o,
                      t);
    return std::nullopt;
}

// A light drawing on a dark ground, its ground made ink: --invert. Fails
// only by running out of memory.
std::optional<Advice> dark_ground_advice(const Prepared& r)
{
    const std::uint64_t edge_ink = edge_ink_percent(r.bitmap, r.area);
    if (r.options.invert || edge_ink < 60 || (r.ink * 2 <= r.area.size() && edge_ink < 90))
        return std::nullopt;
    Options o = r.options;
    o.invert = true;
    const Trial t = trial(r.picture, o);
    if (!t.ok || t.report.ink >= r.ink)
        return std::nullopt;
    return advice("ink covers " + std::to_string(r.ink * 100 / std::max<std::uint64_t>(1, r.area.size())) +
                      " % of the picture and its ground: a light drawing on a dark ground is drawn by --invert",
                  o, t);
}

// A small drawing on a large page, scaled down to little ink: --trim.
// Fails only by running out of memory.
std::optional<Advice> trim_advice(const Prepared& r)
{
    const Report& report = r.report;
    // The trimmed picture as it is scaled, turned.
    const bool across = r.options.rotate_degrees == 90 || r.options.rotate_degrees == 270;
    const std::uint32_t kept_width = across ? report.trimmed_height : report.trimmed_width;
    const std::uint32_t kept_height = across ? report.trimmed_width : report.trimmed_height;
    const bool scaled_down = report.target_width < kept_width || report.target_height < kept_height;
    if (r.options.trim || !scaled_down)
        return std::nullopt;
    Options o = r.options;
    o.trim = true;
    // The crop first, which alone may rule the trial out.
    const Dimensions crop = trimmed_size(r.picture, o);
    const std::uint64_t trimmed_area = crop.width * std::uint64_t{crop.height};
    // The picture itself, which may be a reduced copy of the one prepared.
    const std::uint64_t whole_area = std::uint64_t{r.picture.width} * r.picture.height;
    if (trimmed_area * 2 > whole_area)
        return std::nullopt;
    const Trial t = trial(r.picture, o);
    if (!t.ok || t.report.ink < r.ink * 2 + 16)
        return std::nullopt;
    return advice("the drawing fills a small part of the picture, and scaling the whole picture down leaves " +
                      std::to_string(r.ink) + " pixels of ink; --trim crops the margins first",
                  o, t);
}

// Thin lines lost in scaling down: the lowest higher threshold that keeps
// them without darkening the paper, or the warning alone. Fails only by
// running out of memory.
std::optional<Advice> thin_lines_advice(const Prepared& r)
{
    if (!r.report.thin_lines_lost)
        return std::nullopt;
    for (int threshold = r.options.threshold_percent + 5; threshold <= 95; threshold += 5) {
        Options o = r.options;
        o.threshold_percent = threshold;
        const Trial t = trial_after_scaling(r, o);
        if (!t.ok || std::uint64_t{t.report.ink} * 20 > std::uint64_t{r.report.ink_held} * 21)
            break;
        if (!t.report.thin_lines_lost)
            return advice(
                "thin lines were lost in scaling down; --threshold " + std::to_string(threshold) + " keeps them", o, t);
    }
    return Advice{"thin lines were lost in scaling down, and no --threshold keeps them without darkening the paper",
                  r.options, r.report.ink};
}

} // namespace

std::vector<Advice> advise(const Picture& picture, const Options& options, const Bitmap& bitmap, const Report& report)
{
    if (options.dither != Dither::none || options.opaque)
        return {};
    const Prepared prepared{picture,         options,    bitmap, report, survey_of(picture, options),
                            area_of(report), report.ink, {},     false};
    // The first that applies, most telling first.
    using Find = std::optional<Advice> (*)(const Prepared&);
    for (const Find find : {dither_advice, shape_threshold_advice, transparent_ground_advice, dark_ground_advice,
                            trim_advice, thin_lines_advice})
        if (std::optional<Advice> found = find(prepared))
            return {std::move(*found)};
    return {};
}

std::vector<std::string> option_words(const Options& options)
{
    const Options plain;
    std::vector<std::string> words;
    if (options.threshold_percent != plain.threshold_percent)
        words.insert(words.end(), {"--threshold", std::to_string(options.threshold_percent)});
    if (options.invert)
        words.emplace_back("--invert");
    if (options.background == Background::black)
        words.insert(words.end(), {"--background", "black"});
    switch (options.dither) {
    case Dither::none: break;
    case Dither::floyd_steinberg: words.emplace_back("--dither"); break;
    case Dither::atkinson: words.emplace_back("--dither=atkinson"); break;
    case Dither::bayer: words.emplace_back("--dither=bayer"); break;
    }
    if (options.rotate_degrees != 0)
        words.insert(words.end(), {"--rotate", std::to_string(options.rotate_degrees)});
    if (options.flip_horizontal || options.flip_vertical)
        words.insert(words.end(),
                     {"--flip", std::string(options.flip_horizontal ? "h" : "") + (options.flip_vertical ? "v" : "")});
    if (options.fit)
        words.emplace_back("--fit");
    if (options.stretch_width && options.stretch_height)
        words.emplace_back("--stretch");
    else if (options.stretch_width)
        words.emplace_back("--stretch-width");
    else if (options.stretch_height)
        words.emplace_back("--stretch-height");
    if (options.placement == Placement::center)
        words.emplace_back("--center");
    if (options.placement == Placement::at)
        words.insert(words.end(), {"--at", std::to_string(options.at_x) + "," + std::to_string(options.at_y)});
    if (options.trim)
        words.emplace_back("--trim");
    if (options.opaque)
        words.emplace_back("--opaque");
    return words;
}

std::string prepare_command(const std::vector<std::string>& words, const std::string& picture, const std::string& base)
{
    std::string command = "bmptable-prepare";
    for (const std::string& word : words) {
        command += ' ';
        command += shell_quoted(word);
    }
    // A name that starts with - would be taken for an option.
    const auto operand = [](const std::string& name) {
        const bool dashed = name.size() > 1 && name[0] == '-';
        return shell_quoted(std::string(dashed ? "./" : "") + name);
    };
    command += ' ';
    command += operand(picture);
    command += ' ';
    command += operand(base);
    return command;
}

std::string advice_message(const Advice& advice, const Options& given, std::vector<std::string> words,
                           const std::string& picture, const std::string& base)
{
    const std::vector<std::string> options = option_words(advice.options);
    // The options that mend it give ink; one that finds none says so.
    if (options == option_words(given))
        return advice.problem;
    words.insert(words.end(), options.begin(), options.end());
    return advice.problem + ": " + prepare_command(words, picture, base);
}

} // namespace prepare

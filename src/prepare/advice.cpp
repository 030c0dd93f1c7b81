#include "prepare/advice.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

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
    // The opaque pixels by luminance, in 32 steps.
    std::array<std::uint64_t, 32> tones{};
};

// Near white: paper on a scan is darker, but a drawing's ground is white.
constexpr std::uint32_t white_from = 92 * percent;

// Counts the kinds of pixel of picture. Cannot fail.
Survey survey_of(const Picture& picture, const Options& options)
{
    Survey s;
    const std::uint32_t w = picture.width;
    const std::uint32_t h = picture.height;
    const std::uint32_t threshold = static_cast<std::uint32_t>(options.threshold_percent) * percent;
    // Worked out again for each neighbour, rather than held for the whole
    // picture, so that the advice takes no memory of the picture's size.
    const auto level = [&picture](std::size_t i) { return luminance_of(picture.rgba + i * 4); };
    std::array<std::uint64_t, 101> flat_shape{};
    s.pixels = std::size_t{w} * h;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t{y} * w + x;
            const std::uint8_t* p = picture.rgba + i * 4;
            const bool opaque = p[3] >= 128;
            const std::uint32_t l = level(i);
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) {
                ++s.edge;
                s.edge_paper += !opaque || l >= white_from ? 1u : 0u;
            }
            if (!opaque) {
                ++s.transparent;
                continue;
            }
            ++s.opaque;
            ++s.tones[std::min<std::uint32_t>(31, l / (white / 32))];
            s.light_opaque += l >= threshold ? 1u : 0u;
            const auto [low, high] = std::minmax({p[0], p[1], p[2]});
            s.coloured += high - low > 64 ? 1u : 0u;
            if (l >= white_from)
                continue;
            ++s.shape;
            bool flat = true;
            const auto near = [&](std::size_t j) {
                const std::uint32_t m = level(j);
                return (m > l ? m - l : l - m) <= 2 * percent;
            };
            flat = (x == 0 || near(i - 1)) && (x == w - 1 || near(i + 1)) && (y == 0 || near(i - w)) &&
                   (y == h - 1 || near(i + w));
            if (!flat)
                continue;
            ++(l < threshold ? s.flat_dark : s.flat_light);
            ++flat_shape[l / percent];
        }
    const std::uint64_t flat = s.flat_dark + s.flat_light;
    std::uint64_t below = 0;
    for (std::uint32_t v = 0; v < flat_shape.size() && below * 50 < flat * 49; ++v) {
        below += flat_shape[v];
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

} // namespace

std::vector<Advice> advise(const Picture& picture, const Options& options, const Bitmap& bitmap, const Report& report)
{
    std::vector<Advice> out;
    if (options.dither != Dither::none || options.opaque)
        return out;
    const Survey s = survey_of(picture, options);
    const Area area = area_of(report);
    const std::uint64_t ink = report.ink;

    if (continuous_tone(s) && (s.edge_paper * 2 < s.edge || s.coloured * 10 < s.opaque)) {
        Options o = options;
        o.dither = Dither::floyd_steinberg;
        const Trial t = trial(picture, o);
        if (t.ok && tone_difference(bitmap, t.bitmap, area) >= 12) {
            out.push_back(advice("the picture has many shades of grey, which the threshold makes a silhouette; "
                                 "--dither keeps them",
                                 o, t));
            return out;
        }
    }

    const std::uint64_t flat = s.flat_dark + s.flat_light;
    if (s.edge_paper * 10 >= s.edge * 9 && s.flat_light * 5 >= flat && s.flat_light * 200 >= s.pixels &&
        s.coloured * 10 >= s.opaque) {
        Options o = options;
        o.threshold_percent = static_cast<int>(std::min<std::uint32_t>(95, s.flat_shape_top + 1));
        const Trial t = trial(picture, o);
        const std::uint64_t shape_area = in_square(s.shape, s, report);
        if (o.threshold_percent > options.threshold_percent && t.ok && std::uint64_t{t.report.ink} * 5 >= ink * 6 &&
            std::uint64_t{t.report.ink} * 10 <= shape_area * 12) {
            out.push_back(advice("the threshold keeps " +
                                     std::to_string(ink * 100 / std::max<std::uint64_t>(1, shape_area)) +
                                     " % of the picture's coloured shape; --threshold " +
                                     std::to_string(o.threshold_percent) + " keeps it whole",
                                 o, t));
            return out;
        }
    }

    const std::uint64_t opaque_area = in_square(s.opaque, s, report);
    if (!options.invert && s.transparent * 10 >= s.pixels && s.opaque * 100 >= s.pixels &&
        s.light_opaque * 2 >= s.opaque && ink * 10 <= opaque_area) {
        Options o = options;
        o.invert = true;
        Trial t = trial(picture, o);
        if (t.ok && std::uint64_t{t.report.ink} * 2 >= opaque_area) {
            out.push_back(advice(std::string(ink == 0 ? "no ink" : "almost no ink") +
                                     ": the picture is light on a transparent ground; --invert makes the light "
                                     "pixels the ink",
                                 o, t));
            return out;
        }
        o = options;
        o.opaque = true;
        t = trial(picture, o);
        if (t.ok && std::uint64_t{t.report.ink} * 2 >= opaque_area) {
            out.push_back(advice(std::string(ink == 0 ? "no ink" : "almost no ink") +
                                     ": the picture is light on a transparent ground; --opaque makes its shape the "
                                     "ink",
                                 o, t));
            return out;
        }
    }

    const std::uint64_t edge_ink = edge_ink_percent(bitmap, area);
    if (!options.invert && edge_ink >= 60 && (ink * 2 > area.size() || edge_ink >= 90)) {
        Options o = options;
        o.invert = true;
        const Trial t = trial(picture, o);
        if (t.ok && t.report.ink < ink) {
            out.push_back(advice("ink covers " + std::to_string(ink * 100 / std::max<std::uint64_t>(1, area.size())) +
                                     " % of the picture and its ground: a light drawing on a dark ground is "
                                     "drawn by --invert",
                                 o, t));
            return out;
        }
    }

    // The trimmed picture as it is scaled, turned.
    const bool across = options.rotate_degrees == 90 || options.rotate_degrees == 270;
    const std::uint32_t kept_width = across ? report.trimmed_height : report.trimmed_width;
    const std::uint32_t kept_height = across ? report.trimmed_width : report.trimmed_height;
    const bool scaled_down = report.target_width < kept_width || report.target_height < kept_height;
    if (!options.trim && scaled_down) {
        Options o = options;
        o.trim = true;
        const Trial t = trial(picture, o);
        if (t.ok &&
            t.report.trimmed_width * std::uint64_t{t.report.trimmed_height} * 2 <=
                std::uint64_t{report.trimmed_width} * report.trimmed_height &&
            t.report.ink >= ink * 2 + 16) {
            out.push_back(advice("the drawing fills a small part of the picture, and scaling the whole picture "
                                 "down leaves " +
                                     std::to_string(ink) + " pixels of ink; --trim crops the margins first",
                                 o, t));
            return out;
        }
    }

    if (report.thin_lines_lost) {
        for (int threshold = options.threshold_percent + 5; threshold <= 95; threshold += 5) {
            Options o = options;
            o.threshold_percent = threshold;
            const Trial t = trial(picture, o);
            if (!t.ok || std::uint64_t{t.report.ink} * 20 > std::uint64_t{report.ink_held} * 21)
                break;
            if (!t.report.thin_lines_lost) {
                out.push_back(advice("thin lines were lost in scaling down; --threshold " + std::to_string(threshold) +
                                         " keeps them",
                                     o, t));
                return out;
            }
        }
        out.push_back({"thin lines were lost in scaling down, and no --threshold keeps them without darkening the "
                       "paper",
                       options, report.ink});
    }
    return out;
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

#include "prepare/dither.h"

#include <algorithm>
#include <array>

namespace prepare {

namespace {

// Where a pixel's error goes: columns to the right (or left, negative) and
// rows down, and the share of it, in parts of the divisor.
struct Share {
    int dx;
    int dy;
    int parts;
};

struct Diffusion {
    std::array<Share, 6> shares;
    int count;
    int divisor;
};

// Floyd-Steinberg: all the error, in sixteenths, to four neighbours.
constexpr Diffusion floyd_steinberg{{{{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}}, 4, 16};
// Atkinson: an eighth to each of six neighbours, three quarters of the
// error, which keeps the contrast of light and dark areas.
constexpr Diffusion atkinson{{{{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}}, 6, 8};

// The 8 x 8 Bayer matrix: each of 0..63 once, every step of the recursion
// spreading the next values as far apart as they go.
constexpr std::array<std::array<std::uint8_t, 8>, 8> bayer{{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

// Error diffusion, left to right and top to bottom, each share of the error
// rounded toward zero; white stays paper whatever error reaches it. Cannot
// fail but by running out of memory.
void diffuse(const std::vector<std::uint32_t>& level, Dimensions target, const Diffusion& d, InkLevels levels,
             std::vector<std::uint8_t>& ink)
{
    const std::uint32_t threshold = levels.threshold;
    const std::uint32_t white = levels.white;
    const std::uint32_t tw = target.width;
    // The errors of this row and the two below, two spare slots either side.
    constexpr std::size_t margin = 2;
    std::array<std::vector<std::int64_t>, 3> rows;
    for (std::vector<std::int64_t>& row : rows)
        row.assign(std::size_t{tw} + 2 * margin, 0);
    for (std::uint32_t y = 0; y < target.height; ++y) {
        for (std::uint32_t x = 0; x < tw; ++x) {
            const std::size_t i = std::size_t{y} * tw + x;
            const std::int64_t value = std::int64_t{level[i]} + rows[0][x + margin];
            const bool is_ink = value < std::int64_t{threshold} && level[i] < white;
            ink[i] = is_ink ? 1 : 0;
            const std::int64_t error = value - (is_ink ? 0 : std::int64_t{white});
            for (int s = 0; s < d.count; ++s) {
                const Share share = d.shares[static_cast<std::size_t>(s)];
                const auto column = static_cast<std::size_t>(static_cast<std::int64_t>(x + margin) + share.dx);
                rows[static_cast<std::size_t>(share.dy)][column] += error * share.parts / d.divisor;
            }
        }
        std::rotate(rows.begin(), rows.begin() + 1, rows.end());
        std::fill(rows[2].begin(), rows[2].end(), 0);
    }
}

// Ordered dithering: ink where the level is below the threshold scaled by
// the matrix's entry m for the pixel, (2m + 1) / 64 of it (so
// that a grey gets its share of ink at the threshold of 50 %), the matrix laid
// from the picture's top-left pixel. Cannot fail.
void order(const std::vector<std::uint32_t>& level, Dimensions target, InkLevels levels, std::vector<std::uint8_t>& ink)
{
    const std::uint32_t threshold = levels.threshold;
    const std::uint32_t white = levels.white;
    for (std::uint32_t y = 0; y < target.height; ++y) {
        for (std::uint32_t x = 0; x < target.width; ++x) {
            const std::size_t i = std::size_t{y} * target.width + x;
            const std::uint64_t m = bayer[y % 8][x % 8];
            const std::uint64_t limit = std::uint64_t{threshold} * (2 * m + 1) / 64;
            ink[i] = level[i] < limit && level[i] < white ? 1 : 0;
        }
    }
}

} // namespace

void to_ink(const std::vector<std::uint32_t>& level, Dimensions target, Dither method, InkLevels levels,
            std::vector<std::uint8_t>& ink)
{
    switch (method) {
    case Dither::none: {
        // In locals, which the stores of bytes cannot change.
        const std::uint32_t* from = level.data();
        std::uint8_t* to = ink.data();
        const std::size_t count = level.size();
        const std::uint32_t threshold = levels.threshold;
        for (std::size_t i = 0; i < count; ++i)
            to[i] = from[i] < threshold ? 1 : 0;
        return;
    }
    case Dither::floyd_steinberg: diffuse(level, target, floyd_steinberg, levels, ink); return;
    case Dither::atkinson: diffuse(level, target, atkinson, levels, ink); return;
    case Dither::bayer: order(level, target, levels, ink); return;
    }
}

} // namespace prepare

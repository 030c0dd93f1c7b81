// The preparation of a picture: from decoded RGBA pixels and the user's
// options to the exact 8,254 bytes of a BASE.BMP that bmptable reads as the
// picture looks. No I/O and no exceptions: the same code is compiled for the
// command line and, through WebAssembly, for the web page, and gives the same
// bytes on both, since every step is integer arithmetic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bitmap/layout.h"

namespace prepare {

// The square bmptable reads, and the file that holds it (bitmap/layout.h).
inline constexpr int side = picture_side;
inline constexpr std::size_t bitmap_size = bitmap_bytes_used;

// The largest picture taken, checked before anything is allocated for it.
inline constexpr std::uint32_t max_side = 16384;
inline constexpr std::uint64_t max_pixels = 64ull * 1024 * 1024;

// Luminance in whole units: a channel composited onto white paper is
// c * a + 255 * (255 - a), 255 * 255 for white, and the weights of
// Y = 0.2126 R + 0.7152 G + 0.0722 B are taken in ten-thousandths, so every
// luminance is an exact integer from 0 (black) to white_luminance.
inline constexpr std::uint32_t weight_r = 2126;
inline constexpr std::uint32_t weight_g = 7152;
inline constexpr std::uint32_t weight_b = 722;
inline constexpr std::uint32_t white_luminance = 255u * 255u * 10000u;
// A threshold of p percent is p * percent_luminance, a whole number too.
inline constexpr std::uint32_t percent_luminance = white_luminance / 100;
inline constexpr int default_threshold_percent = 50;

struct Dimensions {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// A decoded picture: width x height pixels of four bytes, R, G, B and
// straight (not premultiplied) alpha, rows from the top, no padding.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const std::uint8_t* rgba = nullptr;
};

enum class Placement { top_left, center, at };

// How levels of grey become ink: a plain threshold, error diffusion by
// Floyd-Steinberg or by Atkinson, or the 8 x 8 Bayer matrix.
enum class Dither { none, floyd_steinberg, atkinson, bayer };

// What a transparent pixel is laid on before the threshold: the paper, or
// black, which makes it ink.
enum class Background { white, black };

struct Options {
    // A pixel is ink when its luminance is below this share of white.
    int threshold_percent = default_threshold_percent;
    // Light pixels are the ink: the colours are inverted before the rest.
    bool invert = false;
    Dither dither = Dither::none;
    Background background = Background::white;
    // Before scaling: turned clockwise by 0, 90, 180 or 270 degrees, then
    // mirrored left to right, top to bottom or both.
    int rotate_degrees = 0;
    bool flip_horizontal = false;
    bool flip_vertical = false;
    // Fill the square's width, height or both, the proportions not kept;
    // not with fit.
    bool stretch_width = false;
    bool stretch_height = false;
    // Also scale a small picture up, by the largest whole factor that fits.
    bool fit = false;
    Placement placement = Placement::top_left;
    // The square's column and row of the picture's top-left pixel, for
    // Placement::at; pixels that fall outside the square are dropped.
    int at_x = 0;
    int at_y = 0;
    // Crop the picture first to the smallest rectangle that holds every
    // pixel the threshold (or, with dither, anything but white) makes ink.
    bool trim = false;
    // Ink is every pixel at least half opaque, whatever its colour.
    bool opaque = false;
};

// What the preparation did, for the report and its warnings.
struct Report {
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    // The picture's size after trim (the source's size without it).
    std::uint32_t trimmed_width = 0;
    std::uint32_t trimmed_height = 0;
    // The size the picture has in the square, after scaling.
    std::uint32_t target_width = 0;
    std::uint32_t target_height = 0;
    // Where its top-left pixel lies in the square.
    int x = 0;
    int y = 0;
    // The number of ink pixels: the entries bmptable will write.
    std::uint32_t ink = 0;
    // Ink covers more than half the square.
    bool mostly_ink = false;
    bool no_ink = false;
    // The target pixels that cover at least one source pixel of ink, when
    // scaling down (0 otherwise).
    std::uint32_t ink_held = 0;
    // Scaling down turned many target pixels that held ink to paper where
    // no ink is left beside them: lines broken or gone, not edges thinned.
    bool thin_lines_lost = false;
    // Part of the picture lies outside the square and was dropped.
    bool clipped = false;
};

enum class Result {
    ok,
    // The picture is empty, or larger than max_side or max_pixels.
    bad_size,
    // An option is out of range: the threshold beyond 0..100, a place at
    // which no pixel of the picture would lie inside the square, a turn
    // other than a quarter's, fit with a stretch.
    bad_options,
    // Opaque is asked for a picture with no transparent pixel.
    not_transparent,
};

using Bitmap = std::array<std::uint8_t, bitmap_size>;

// Whether an opaque colour is ink at the default threshold: the one rule by
// which --check and the web page call a colour dark. Cannot fail.
bool dark_colour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Whether a picture of these dimensions is taken; for the decoders to ask
// before they allocate.
bool size_allowed(std::uint64_t width, std::uint64_t height);

// The size a picture of these dimensions has in the square: unchanged when
// it fits (with fit, scaled up by the largest whole factor that fits),
// otherwise scaled down to fit, its aspect kept, the shorter side rounded.
Dimensions square_size(Dimensions picture, bool fit);

// The size a picture of these dimensions, turned, has in the square under
// options: stretched to the square's side where asked, each other side
// kept or scaled down to the square's side; square_size otherwise.
Dimensions target_size(Dimensions picture, const Options& options);

// Makes the bitmap of picture under options into out and fills report.
// Fails with bad_size, bad_options or not_transparent, leaving out and report unspecified.
Result prepare_bitmap(const Picture& picture, const Options& options, Bitmap& out, Report& report);

} // namespace prepare

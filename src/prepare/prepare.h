// The preparation of a picture: from decoded RGBA pixels and the user's
// options to the exact 8,254 bytes of a BASE.BMP that bmptable reads as the
// picture looks. No I/O and no exceptions: the same code is compiled for the
// command line and, through WebAssembly, for the web page, and gives the same
// bytes on both, since every step is integer arithmetic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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

    bool operator==(const Report&) const = default;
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

// The size of picture cropped by trim under options: that of the smallest
// rectangle that holds every pixel that may become ink, or the picture's own
// when it has none; the trimmed size prepare_bitmap() reports. Fails only by
// running out of memory.
Dimensions trimmed_size(const Picture& picture, const Options& options);

// Makes the bitmap of picture under options into out and fills report.
// Fails with bad_size, bad_options or not_transparent, leaving out and report unspecified.
Result prepare_bitmap(const Picture& picture, const Options& options, Bitmap& out, Report& report);

// A picture scaled into the square's target, before the threshold or the
// dither make it ink: all prepare_bitmap() needs under options that differ
// from those that scaled it only in those two.
struct Levels {
    // All but what the ink gives.
    Report report;
    // Each target pixel's luminance.
    std::vector<std::uint32_t> level;
    // Scaled by area, the least luminance of the source pixels each target
    // pixel covers; empty otherwise.
    std::vector<std::uint32_t> darkest;
    bool scaled_down = false;
};

// Scales picture under options into levels; fails as prepare_bitmap(), and
// with bad_options with trim, whose crop depends on the threshold and the
// dither.
Result prepare_levels(const Picture& picture, const Options& options, Levels& levels);

// Makes into out and report what prepare_bitmap() makes of the picture under
// options, from its levels under options that differ at most in the
// threshold and the dither. Cannot fail but by running out of memory.
void bitmap_of_levels(const Levels& levels, const Options& options, Bitmap& out, Report& report);

// The picture as a decoder gives it, row by row: its rows as stored, before
// the turn that stands it upright, in any order.
class RowSink {
public:
    RowSink() = default;
    RowSink(const RowSink&) = default;
    RowSink& operator=(const RowSink&) = default;
    virtual ~RowSink() = default;
    // Whether the rows of a picture stored width x height, stood upright by
    // orientation (EXIF's, 1 to 8), are wanted; when not, the decoder
    // decodes the picture whole as it does without a sink. Cannot fail.
    virtual bool wants_rows(std::uint32_t width, std::uint32_t height, int orientation) = 0;
    // Row y of the stored picture, from its top: width RGBA pixels. Cannot
    // fail.
    virtual void take_row(std::uint32_t y, const std::uint8_t* rgba) = 0;
    // Row y as take_row(), of a grey picture: width pixels of two bytes, the
    // grey (its red, green and blue) and the alpha. Cannot fail.
    virtual void take_grey_row(std::uint32_t y, const std::uint8_t* grey_alpha) = 0;
    // Row y as take_row(), of an opaque colour picture: width pixels of
    // three bytes, red, green and blue. Cannot fail.
    virtual void take_rgb_row(std::uint32_t y, const std::uint8_t* rgb) = 0;
};

// The n pixels of grey and alpha at grey_alpha made RGBA into rgba. Cannot
// fail.
void rgba_of_grey(const std::uint8_t* grey_alpha, std::uint32_t n, std::uint8_t* rgba);

// A turn or mirror of a picture: transposed (its rows made its columns)
// first, then mirrored left to right and top to bottom.
struct Turn {
    bool transpose = false;
    bool mirror_x = false;
    bool mirror_y = false;
};

// The most pixels of a picture streamed whole in memory: below it a
// picture is decoded whole and prepared as it is; above it, streamed, and
// its advice worked on a copy reduced to at most this many pixels.
inline constexpr std::uint64_t whole_pixels = std::uint64_t{512} * 1024;

// Source pixels from..to of a line scaled down, each all in one target
// pixel, and then, when split is not 0, pixel to, which gives it split units
// and the next one the rest.
struct Run {
    std::uint32_t from;
    std::uint32_t to;
    std::uint32_t target;
    std::uint32_t split;
};

// How a line (a row or a column) of source pixels falls on a line of target
// pixels: source pixel i gives target pixel target[k] weight[k] units of its
// area, for k from first[i] to first[i + 1]. A line scaled down, whose
// pixels give share units each, is also cut into runs.
struct LinePieces {
    std::vector<std::uint32_t> target;
    std::vector<std::uint32_t> weight;
    std::vector<std::size_t> first;
    std::uint32_t share = 0;
    std::vector<Run> runs;
    // n / share when a whole number above 1 (each target pixel then takes
    // that many whole source pixels), else 0; and whether the source is
    // taken from its far end.
    std::uint32_t factor = 0;
    bool reversed = false;
};

// The preparation of a picture that arrives row by row: the box filter's
// sums gathered straight into the target as the rows arrive, so that the
// memory is that of the square, a few rows and the reduced copy, and the
// bitmap is byte for byte that of prepare_bitmap() on the whole picture.
// With trim the rows are taken twice: first to find the ink's extent, then
// to scale what it holds.
class RowPreparation final : public RowSink {
public:
    // Streams pictures of more than stream_above pixels, and keeps the
    // reduced copy for the advice when keep_copy; without it, a picture whose
    // sums are gathered leaves out of the report what only the advice reads
    // (ink_held 0, thin_lines_lost false). Cannot fail.
    explicit RowPreparation(const Options& options, bool keep_copy = true, std::uint64_t stream_above = whole_pixels);
    bool wants_rows(std::uint32_t width, std::uint32_t height, int orientation) override;
    void take_row(std::uint32_t y, const std::uint8_t* rgba) override;
    void take_grey_row(std::uint32_t y, const std::uint8_t* grey_alpha) override;
    void take_rgb_row(std::uint32_t y, const std::uint8_t* rgb) override;
    // Whether the picture has been streamed (true from the first
    // wants_rows() that took it). Cannot fail.
    bool streamed() const { return pass_ > 0; }
    // After a decoding that streamed: whether the rows must be taken again
    // (after the pass that found the ink's extent). Fails only by running
    // out of memory.
    bool another_pass();
    // Makes the bitmap of the rows taken into out and fills report; fails
    // as prepare_bitmap(), and with bad_size when not every row was taken.
    Result finish(Bitmap& out, Report& report);
    // The whole picture reduced, upright, for the advice; empty (0 x 0)
    // without keep_copy. Fails only by running out of memory.
    Picture reduced_copy();

private:
    Options options_;
    bool keep_copy_;
    std::uint64_t stream_above_;
    // 0 before streaming; 1 the first pass (the extent with trim, the sums
    // without), 2 the sums after the extent.
    int pass_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    int orientation_ = 1;
    // The rows taken in this pass: all of them, or the decoding fell short.
    std::uint32_t rows_taken_ = 0;
    bool transparent_ = false;
    // The stored picture's part that is scaled: all of it, or the ink's
    // extent with trim; kept is its pixels when they are few (trimmed).
    std::uint32_t left_ = 0;
    std::uint32_t top_ = 0;
    std::uint32_t right_ = 0;
    std::uint32_t bottom_ = 0;
    bool found_ink_ = false;
    std::vector<std::uint8_t> kept_;
    // The box filter along and across the stored rows.
    Dimensions target_;
    std::size_t stride_along_ = 1;
    std::size_t stride_across_ = 1;
    LinePieces along_;
    LinePieces across_;
    std::uint32_t along_count_ = 0;
    std::vector<std::uint64_t> sums_;
    // Or, for a picture placed as it is, each target pixel's level.
    std::vector<std::uint32_t> placed_;
    // Whether the placed picture's rows lie along its target rows from
    // their left, so that their luminances are made in their places.
    bool in_place_ = false;
    std::vector<std::uint32_t> darkest_;
    std::vector<std::uint64_t> row_sum_;
    std::vector<std::uint32_t> row_darkest_;
    std::vector<std::uint32_t> luma_;
    std::vector<std::uint64_t> running_;
    // A grey or RGB row made RGBA, where its colours are needed.
    std::vector<std::uint8_t> made_rgba_;
    // The reduced copy: blocks of factor x factor stored pixels, their
    // alpha and their alpha-weighted colours summed, then averaged.
    std::uint32_t factor_ = 1;
    std::uint32_t copy_width_ = 0;
    std::uint32_t copy_height_ = 0;
    std::vector<std::uint32_t> copy_sums_;
    std::vector<std::uint8_t> copy_;
    std::vector<std::uint8_t> copy_upright_;

    void start_sums();
    // Takes row y of pixels in a layout of their own: where only the sums
    // read it, its luminances made by luminances straight from them, else
    // the row made RGBA by to_rgba and taken as take_row() takes it. Cannot
    // fail.
    using MakeLuminances = void (*)(const std::uint8_t*, std::uint32_t, const Options&, std::uint32_t*);
    using MakeRgba = void (*)(const std::uint8_t*, std::uint32_t, std::uint8_t*);
    void take_given_row(std::uint32_t y, const std::uint8_t* pixels, MakeLuminances luminances, MakeRgba to_rgba);
    void add_to_copy(std::uint32_t y, const std::uint8_t* rgba);
    void add_extent(std::uint32_t y, const std::uint8_t* rgba);
    // Where the luminances of stored row y are made: in their places, or
    // in luma_ for add_sums(). Cannot fail but by running out of memory.
    std::uint32_t* row_luminances(std::uint32_t y);
    void add_sums(std::uint32_t y);
};

} // namespace prepare

#include "decode/formats.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

// PNG by libpng's own reading, into 8-bit RGBA: palettes to their colours,
// tRNS to alpha, grey to RGB, 16 bits scaled to 8 (rounded, as libpng's
// png_set_scale_16 does), interlacing undone. No gamma or colour management.
// A picture not interlaced may be given row by row to a sink.
//
// Most pictures are read with their rows as stored (sub-8-bit ones unpacked
// to a byte a sample) and made RGBA here, in one pass over each row, which
// costs a small part of libpng's chain of transformations; a sink takes a
// grey picture's rows as 8-bit grey and alpha, and an 8-bit RGB picture's
// as they are stored. An interlaced picture, whose passes libpng combines in
// rows of the final layout, and a grey or RGB one with a transparent colour,
// which libpng matches at the stored depth, are left to libpng's
// transformations.
//
// The library reports errors by jumping back to where it was called (setjmp
// and longjmp: it is a C library). The functions that call setjmp keep every
// object they own outside themselves, in the caller's frame, so that a jump
// skips no destructor.

namespace prepare {

namespace {

struct PngFailure {
    char message[200];
    bool memory;
};

// libpng's error handler: keeps the message and jumps back to the reader.
extern "C" void png_failed(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    keep_message(failure->message, message);
    failure->memory = says_memory(message);
    png_longjmp(png, 1);
}

// libpng's warnings are not the user's concern. Cannot fail.
extern "C" void png_warned(png_structp /*png*/, png_const_charp /*message*/) {}

// Hands libpng the next count bytes; fails through png_error() when the
// file has fewer.
extern "C" void png_read_source(png_structp png, png_bytep destination, png_size_t count)
{
    auto* source = static_cast<ByteSource*>(png_get_io_ptr(png));
    if (source->read(destination, count) != count)
        png_error(png, "the file ends early");
}

// "RGB with alpha, 8 bits", for the report. Cannot fail.
std::string png_kind(png_structp png, png_infop info)
{
    const int depth = png_get_bit_depth(png, info);
    std::string kind;
    switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY: kind = "greyscale"; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: kind = "greyscale with alpha"; break;
    case PNG_COLOR_TYPE_PALETTE: kind = "palette"; break;
    case PNG_COLOR_TYPE_RGB: kind = "RGB"; break;
    default: kind = "RGB with alpha"; break;
    }
    kind += ", " + std::to_string(depth) + (depth == 1 ? " bit" : " bits");
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        kind += ", with a transparent colour";
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        kind += ", interlaced";
    return kind;
}

// The png_struct and its info, destroyed however the reading ends.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    PngReader(PngFailure& failure)
    {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, png_failed, png_warned);
        if (png != nullptr)
            info = png_create_info_struct(png);
    }
    ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// A row as libpng gives it untransformed: samples of one or two bytes (the
// two big-endian), one a pixel (grey, or a palette's index), two (grey and
// alpha), three (RGB) or four (RGBA).
struct StoredRow {
    int samples = 4;
    int bytes = 1;
    bool palette = false;
    // The RGBA of each palette index; black and opaque past the palette.
    std::array<std::uint8_t, 256 * rgba_bytes> colours{};
};

// A 16-bit sample scaled to 8 bits, round(v * 255 / 65535), as libpng's
// png_set_scale_16 gives it. Cannot fail.
std::uint8_t scaled_16(const std::uint8_t* p)
{
    const std::uint32_t v = std::uint32_t{p[0]} << 8 | p[1];
    return static_cast<std::uint8_t>((v * 255 + 32895) >> 16);
}

// The n pixels of a stored row of samples of bytes each into out: grey and
// alpha for a grey picture (one or two samples), RGBA for a colour one.
// Cannot fail.
template <int samples, int bytes>
void pixels_of(const std::uint8_t* stored, std::uint32_t n, std::uint8_t* out)
{
    const auto sample = [](const std::uint8_t* p, std::size_t c) {
        if constexpr (bytes == 1)
            return p[c];
        else
            return scaled_16(p + 2 * c);
    };
    constexpr std::size_t channels = samples >= 3 ? 4 : 2;
    constexpr std::size_t stored_bytes = std::size_t{samples} * bytes;
    for (std::uint32_t i = 0; i < n; ++i, stored += stored_bytes, out += channels) {
        for (std::size_t c = 0; c + 1 < channels; ++c)
            out[c] = sample(stored, c);
        out[channels - 1] = samples % 2 == 0 ? sample(stored, samples - 1) : std::uint8_t{0xff};
    }
}

// The n pixels of a stored row into out, as pixels_of() gives them, a
// palette's as RGBA. Cannot fail.
void stored_pixels(const StoredRow& layout, const std::uint8_t* stored, std::uint32_t n, std::uint8_t* out)
{
    if (layout.palette) {
        for (std::uint32_t i = 0; i < n; ++i)
            std::copy_n(&layout.colours[std::size_t{stored[i]} * rgba_bytes], rgba_bytes, out + std::size_t{i} * 4);
        return;
    }
    switch (layout.samples * 2 + layout.bytes - 1) {
    case 2: pixels_of<1, 1>(stored, n, out); return;
    case 3: pixels_of<1, 2>(stored, n, out); return;
    case 4: pixels_of<2, 1>(stored, n, out); return;
    case 5: pixels_of<2, 2>(stored, n, out); return;
    case 6: pixels_of<3, 1>(stored, n, out); return;
    case 7: pixels_of<3, 2>(stored, n, out); return;
    case 8: std::copy_n(stored, std::size_t{n} * rgba_bytes, out); return;
    default: pixels_of<4, 2>(stored, n, out); return;
    }
}

// Whether libpng's transformations make the RGBA (see the top of the file).
// Cannot fail.
bool transformed_by_libpng(png_structp png, png_infop info)
{
    return png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
           (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS) != 0);
}

// Sets libpng to give rows as stored, sub-8-bit samples unpacked to a byte,
// and layout to what they hold. Cannot fail but through png_error().
void read_stored(png_structp png, png_infop info, StoredRow& layout)
{
    const int colour_type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    layout.palette = colour_type == PNG_COLOR_TYPE_PALETTE;
    layout.samples = png_get_channels(png, info);
    layout.bytes = depth == 16 ? 2 : 1;
    if (layout.palette) {
        png_colorp palette = nullptr;
        int colours = 0;
        png_get_PLTE(png, info, &palette, &colours);
        png_bytep alpha = nullptr;
        int alphas = 0;
        png_get_tRNS(png, info, &alpha, &alphas, nullptr);
        for (std::size_t i = 0; i < 256; ++i) {
            std::uint8_t* c = &layout.colours[i * rgba_bytes];
            if (i < static_cast<std::size_t>(colours)) {
                c[0] = palette[i].red;
                c[1] = palette[i].green;
                c[2] = palette[i].blue;
            }
            c[3] = i < static_cast<std::size_t>(alphas) ? alpha[i] : 0xff;
        }
        if (depth < 8)
            png_set_packing(png);
    } else if (depth < 8) {
        // Grey of 1, 2 or 4 bits, scaled to 8.
        png_set_expand_gray_1_2_4_to_8(png);
    }
}

// Sets libpng's transformations that give 8-bit RGBA. Cannot fail but
// through png_error().
void read_transformed(png_structp png, png_infop info)
{
    png_set_expand(png);
    if (png_get_bit_depth(png, info) == 16)
        png_set_scale_16(png);
    if ((png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
}

// How a picture's rows are read: as libpng's transformations give them, or
// as stored through stored and made RGBA, or for a grey picture grey and
// alpha.
struct RowReading {
    png_structp png;
    png_uint_32 width;
    const StoredRow& layout;
    // Rows read straight as they are given: RGBA, transformed or as
    // stored, or a grey picture's 8-bit grey and alpha as stored.
    bool as_given;
    bool grey;
    // 8-bit RGB as stored, which a sink takes as it is.
    bool rgb;
    std::vector<std::uint8_t>& stored;
};

// Reads the next row into to. Fails through png_error().
void read_row(const RowReading& r, std::uint8_t* to)
{
    if (r.as_given) {
        png_read_row(r.png, to, nullptr);
        return;
    }
    png_read_row(r.png, r.stored.data(), nullptr);
    stored_pixels(r.layout, r.stored.data(), r.width, to);
}

// Gives the sink the picture's height rows, through line, or as stored.
// Fails through png_error().
void stream_rows(const RowReading& r, png_uint_32 height, RowSink& sink, std::vector<std::uint8_t>& line)
{
    for (png_uint_32 y = 0; y < height; ++y) {
        if (r.rgb) {
            png_read_row(r.png, r.stored.data(), nullptr);
            sink.take_rgb_row(y, r.stored.data());
            continue;
        }
        read_row(r, line.data());
        if (r.grey)
            sink.take_grey_row(y, line.data());
        else
            sink.take_row(y, line.data());
    }
}

// Reads the picture's rows, not interlaced, into out's RGBA, a grey
// picture's through line. Fails through png_error().
void read_rows(const RowReading& r, Decoded& out, std::vector<std::uint8_t>& line)
{
    for (png_uint_32 y = 0; y < out.height; ++y) {
        std::uint8_t* rgba = out.rgba.data() + std::size_t{y} * r.width * rgba_bytes;
        if (!r.grey) {
            read_row(r, rgba);
            continue;
        }
        read_row(r, line.data());
        rgba_of_grey(line.data(), r.width, rgba);
    }
}

// Reads the PNG into out, with rows holding one pointer per row; or, when
// sink takes the rows of a picture not interlaced, into sink row by row
// through line. Stored rows are read through stored.
Stage read_png(PngReader& reader, ByteSource& input, const DecodeLimits& limits, RowSink* sink, Decoded& out,
               std::vector<png_bytep>& rows, std::vector<std::uint8_t>& line, std::vector<std::uint8_t>& stored,
               StoredRow& layout)
{
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png))) // NOLINT(cert-err52-cpp): libpng's way of failing
        return Stage::header;
    png_set_read_fn(png, &input, png_read_source);
    // Only the chunks that make the pixels are read (the header, the
    // palette, the transparency, the data); text, profiles and the rest are
    // skipped unread. A chunk libpng would still keep may not pass 1 MB, nor
    // their number 100; the dimensions are checked below.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(png, 1u << 20);
    png_set_chunk_cache_max(png, 100);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    out.format = "PNG";
    out.kind = png_kind(png, info);
    out.full_width = w;
    out.full_height = h;
    if (!allowed(w, h, limits))
        return Stage::size;
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const bool transformed = transformed_by_libpng(png, info);
    if (transformed)
        read_transformed(png, info);
    else
        read_stored(png, info, layout);
    png_read_update_info(png, info);
    // RGBA rows, and 8-bit grey and alpha, as stored are taken as they are;
    // any other grey picture's rows are made grey and alpha, which a sink
    // takes as they are.
    const bool as_rgba = transformed || (!layout.palette && layout.samples == 4 && layout.bytes == 1);
    const bool grey = !transformed && !layout.palette && layout.samples <= 2;
    const bool as_given = as_rgba || (grey && layout.samples == 2 && layout.bytes == 1);
    const bool rgb = !transformed && !layout.palette && layout.samples == 3 && layout.bytes == 1;
    const RowReading reading{png, w, layout, as_given, grey, rgb, stored};
    const std::size_t row_bytes = as_rgba ? std::size_t{w} * rgba_bytes
                                          : std::size_t{w} * static_cast<std::size_t>(layout.samples * layout.bytes);
    if (png_get_rowbytes(png, info) != row_bytes)
        png_error(png, "an unexpected row layout");
    if (!as_given)
        stored.resize(row_bytes);
    line.resize(std::size_t{w} * rgba_bytes);
    if (sink != nullptr && !interlaced && sink->wants_rows(w, h, 1)) {
        out.width = w;
        out.height = h;
        stream_rows(reading, h, *sink, line);
        png_read_end(png, nullptr);
        return Stage::done;
    }
    if (!allocate(out, w, h))
        return Stage::memory;
    if (interlaced) {
        rows.resize(h);
        for (png_uint_32 y = 0; y < h; ++y)
            rows[y] = out.rgba.data() + std::size_t{y} * w * rgba_bytes;
        png_read_image(png, rows.data());
    } else {
        read_rows(reading, out, line);
    }
    // The rest of the data, to its end: a file cut short after its last row
    // is refused too.
    png_read_end(png, nullptr);
    return Stage::done;
}

} // namespace

bool decode_png(ByteSource& source, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure, RowSink* sink)
{
    PngFailure png_failure{};
    PngReader reader(png_failure);
    if (reader.info == nullptr)
        return fail(failure, DecodeError::no_memory_to_start, "PNG");
    std::vector<png_bytep> rows;
    std::vector<std::uint8_t> line;
    std::vector<std::uint8_t> stored;
    StoredRow layout;
    const Stage stage = read_png(reader, source, limits, sink, out, rows, line, stored, layout);
    if (stage == Stage::size)
        return refuse_size(failure, "PNG", {out.full_width, out.full_height});
    if (stage == Stage::memory || (stage == Stage::header && png_failure.memory))
        return fail(failure, DecodeError::out_of_memory, "PNG", {out.full_width, out.full_height});
    if (stage == Stage::header) {
        failure.detail = png_failure.message;
        return fail(failure, DecodeError::broken, "PNG");
    }
    return true;
}

} // namespace prepare

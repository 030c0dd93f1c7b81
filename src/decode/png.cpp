#include "decode/formats.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include <png.h>

// PNG by libpng's own reading, with the transformations that give 8-bit
// RGBA: palettes to their colours, tRNS to alpha, grey to RGB, 16 bits
// scaled to 8, interlacing undone. No gamma or colour management. A picture
// not interlaced may be given row by row to a sink.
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

// Reads the PNG into out, with rows holding one pointer per row; or, when
// sink takes the rows of a picture not interlaced, into sink row by row
// through line.
Stage read_png(PngReader& reader, ByteSource& input, const DecodeLimits& limits, RowSink* sink, Decoded& out,
               std::vector<png_bytep>& rows, std::vector<std::uint8_t>& line)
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
    const int colour_type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    out.format = "PNG";
    out.kind = png_kind(png, info);
    out.full_width = w;
    out.full_height = h;
    if (!allowed(w, h, limits))
        return Stage::size;
    png_set_expand(png);
    if (depth == 16)
        png_set_scale_16(png);
    if ((colour_type & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t{w} * rgba_bytes)
        png_error(png, "an unexpected row layout");
    if (sink != nullptr && png_get_interlace_type(png, info) == PNG_INTERLACE_NONE && sink->wants_rows(w, h, 1)) {
        out.width = w;
        out.height = h;
        line.resize(std::size_t{w} * rgba_bytes);
        for (png_uint_32 y = 0; y < h; ++y) {
            png_read_row(png, line.data(), nullptr);
            sink->take_row(y, line.data());
        }
        png_read_end(png, nullptr);
        return Stage::done;
    }
    if (!allocate(out, w, h))
        return Stage::memory;
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = out.rgba.data() + std::size_t{y} * w * rgba_bytes;
    png_read_image(png, rows.data());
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
    const Stage stage = read_png(reader, source, limits, sink, out, rows, line);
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

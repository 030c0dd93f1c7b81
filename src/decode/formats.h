// What the decoders of the formats share: the limits they read under, their
// failures and the reading from memory or from a file. One file per format implements its
// decoder; decode.cpp picks one by the file's type.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "decode/decode.h"

namespace prepare {

inline constexpr std::size_t rgba_bytes = 4;

// The most scans a progressive JPEG may have: encoders write about ten, and
// each scan is a pass over the whole picture.
inline constexpr int max_jpeg_scans = 256;

// The most memory libjpeg may take for its own work: the coefficients of a
// progressive picture of max_pixels with its colour at half resolution
// (192 MB), and room for its tables.
inline constexpr long max_jpeg_memory = 224L << 20;

// The most samples a pixel may have: grey, grey and alpha, RGB, RGB and alpha.
inline constexpr int max_netpbm_depth = 4;

// The bytes a library's reader takes from, and how far it has read.
struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

// The bytes a PNG or JPEG decoder reads as its library asks for them: from
// memory, or from an open file from where it stands (through the file's own
// buffer), so that a file need not be held whole.
class ByteSource {
public:
    explicit ByteSource(std::span<const std::uint8_t> bytes) : memory{bytes.data(), bytes.size(), 0} {}
    explicit ByteSource(std::FILE* file) : file(file) {}
    // Copies the next bytes, up to count, to destination; gives how many,
    // fewer than count only at the end of the bytes or when the file cannot
    // be read.
    std::size_t read(std::uint8_t* destination, std::size_t count)
    {
        if (file != nullptr)
            return std::fread(destination, 1, count, file);
        const std::size_t n = std::min(count, memory.size - memory.at);
        if (n > 0)
            std::memcpy(destination, memory.data + memory.at, n);
        memory.at += n;
        return n;
    }

private:
    MemoryReader memory{};
    std::FILE* file = nullptr;
};

// How far a reading got.
enum class Stage { header, size, depth, memory, done };

// Whether the decoders take a picture of w x h. Cannot fail.
bool allowed(std::uint64_t w, std::uint64_t h, const DecodeLimits& limits);

// A picture's width and height.
struct Extent {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

// Sets failure for a picture of the format and size; gives false.
bool fail(DecodeFailure& failure, DecodeError error, std::string_view format, Extent size = {});

// Sets failure for a picture too large, or empty, before it is decoded;
// gives false.
bool refuse_size(DecodeFailure& failure, std::string_view format, Extent size);

// Whether a library's message says that memory ran out. Cannot fail.
bool says_memory(const char* message);

// Keeps a library's message, cut to fit. Cannot fail.
void keep_message(char* to, std::size_t room, const char* message);
template <std::size_t n>
void keep_message(char (&to)[n], const char* message)
{
    keep_message(to, n, message);
}

// Gives out room for w x h transparent pixels, its size also the full one;
// fails with false when memory runs out.
bool allocate(Decoded& out, std::uint32_t w, std::uint32_t h);

// "W x H". Cannot fail but by running out of memory.
std::string dimensions(std::uint64_t w, std::uint64_t h);

// Turns out upright by an orientation of EXIF and TIFF (1 to 8), saying how
// in out.turned; fails with false when memory runs out.
bool turn_upright(Decoded& out, int orientation);

// Gives out the size and the words of a picture of its width and height
// stood upright by an orientation (1 to 8) that was not turned: its rows
// went to a sink. Cannot fail.
void upright_size(Decoded& out, int orientation);

// Turns premultiplied alpha into straight alpha in place: count pixels of
// R, G, B and A. Cannot fail.
void unpremultiply(std::uint8_t* rgba, std::size_t count);

// The decoders, each failing with false and failure set, as decode_picture().
// PNG, JPEG, BMP and Netpbm give their rows to a sink that wants them, out
// then holding no pixels; PNG and JPEG read from a source.
bool decode_png(ByteSource& source, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure, RowSink* sink);
bool decode_jpeg(ByteSource& source, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure, RowSink* sink);
bool decode_gif(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure);
bool decode_bmp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure,
                RowSink* sink);
// Icons and cursors (ico.cpp): the picture with the most pixels.
bool decode_icon(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure);
bool decode_netpbm(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out,
                   DecodeFailure& failure, RowSink* sink);
// WebP by libwebp, TIFF by libtiff, SVG by librsvg, XPM by libXpm.
bool decode_webp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure);
bool decode_tiff(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure);
bool decode_svg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure);
bool decode_xpm(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure);

} // namespace prepare

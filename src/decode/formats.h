// The formats read through the libraries made for them beyond the first
// ones: WebP by libwebp, TIFF by libtiff, SVG by librsvg, XPM by libXpm.
// Each decoder is called with the bytes of a file of its format and fails
// as decode_picture() does; below them, the pieces the decoders share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "prepare/decode.h"

namespace prepare {

bool decode_webp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, std::string& error);
bool decode_tiff(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, std::string& error);
bool decode_svg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, std::string& error);
bool decode_xpm(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, std::string& error);

// Whether bytes, after a byte-order mark and blank space, start an XPM
// ("/* XPM */") or an SVG drawing. Cannot fail.
bool looks_like_xpm(std::span<const std::uint8_t> bytes);
bool looks_like_svg(std::span<const std::uint8_t> bytes);

inline constexpr std::size_t rgba_bytes = 4;

// "W x H". Cannot fail.
std::string dimensions(std::uint64_t w, std::uint64_t h);

// Whether the decoders take a picture of w x h. Cannot fail.
bool allowed(std::uint64_t w, std::uint64_t h, const DecodeLimits& limits);

// Set error to the refusal of a picture too large or empty, or to
// memory_message(); give false.
bool refuse_size(std::string_view format, std::uint64_t w, std::uint64_t h, std::string& error);
bool refuse_memory(std::string_view format, std::uint64_t w, std::uint64_t h, std::string& error);

// Gives out room for w x h transparent pixels, its size also the full one;
// fails with false when memory runs out.
bool allocate(Decoded& out, std::uint32_t w, std::uint32_t h);

// Turns out upright by an orientation of EXIF and TIFF (1 to 8), saying how
// in out.turned; fails with false when memory runs out.
bool turn_upright(Decoded& out, int orientation);

// Turns premultiplied alpha into straight alpha in place: count pixels of
// R, G, B and A. Cannot fail.
void unpremultiply(std::uint8_t* rgba, std::size_t count);

} // namespace prepare

// Decoding a picture file, whatever its format, into the RGBA pixels the
// preparation takes: PNG by libpng, JPEG by libjpeg-turbo, GIF by giflib,
// BMP by stb_image, the Netpbm formats by libnetpbm. Other files are named.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "prepare/prepare.h"

namespace prepare {

struct Decoded {
    // Straight-alpha RGBA, rows from the top, upright.
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The picture's own size, upright, before any reduction at decoding.
    std::uint32_t full_width = 0;
    std::uint32_t full_height = 0;
    // What was read, for the report: "PNG", and "RGB with alpha, 8 bits".
    std::string format;
    std::string kind;
    // How the decoder already reduced it (1, 2, 4 or 8; JPEG only), and
    // how the picture was turned upright ("" when it was upright).
    int reduced_by = 1;
    std::string turned;
};

struct DecodeLimits {
    // Let a decoder that can reduce at no cost (JPEG) do so while the
    // picture keeps the size it is scaled to in the square.
    bool shrink = true;
    // The largest picture decoded, at most the preparation's own limit.
    std::uint64_t max_pixels = prepare::max_pixels;
};

// Decodes bytes into out. Fails with false and error set to a phrase that
// completes "PICTURE: " (what the file is, what is wrong, what to do),
// refusing pictures beyond the limits from their headers, before allocating
// anything for their pixels.
bool decode_picture(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, std::string& error);

} // namespace prepare

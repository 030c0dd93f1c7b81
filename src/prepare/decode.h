// Decoding a picture file, whatever its format, into the RGBA pixels the
// preparation takes: PNG by libpng, JPEG by libjpeg-turbo, GIF by giflib,
// BMP by stb_image, the Netpbm formats by libnetpbm. Other files are named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "prepare/prepare.h"

namespace prepare {

// Bytes from malloc(), the decoder's own or stb_image's, freed by free().
class Pixels {
public:
    Pixels() = default;
    Pixels(const Pixels&) = delete;
    Pixels& operator=(const Pixels&) = delete;
    Pixels(Pixels&& other) noexcept { swap(other); }
    Pixels& operator=(Pixels&& other) noexcept
    {
        Pixels gone(std::move(other));
        swap(gone);
        return *this;
    }
    ~Pixels() { std::free(bytes); }
    // Gives room for size bytes of 0; fails with false, holding nothing,
    // when memory runs out.
    bool allocate(std::size_t size)
    {
        *this = Pixels();
        bytes = static_cast<std::uint8_t*>(std::calloc(size, 1));
        count = bytes != nullptr ? size : 0;
        return bytes != nullptr;
    }
    // Takes over size bytes that malloc() gave. Cannot fail.
    void adopt(std::uint8_t* data, std::size_t size)
    {
        *this = Pixels();
        bytes = data;
        count = size;
    }
    void swap(Pixels& other) noexcept
    {
        std::swap(bytes, other.bytes);
        std::swap(count, other.count);
    }
    std::uint8_t* data() const { return bytes; }
    std::size_t size() const { return count; }
    std::uint8_t& operator[](std::size_t at) const { return bytes[at]; }

private:
    std::uint8_t* bytes = nullptr;
    std::size_t count = 0;
};

struct Decoded {
    // Straight-alpha RGBA, rows from the top, upright.
    Pixels rgba;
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
    // The frames (or pages) the file holds; 1 for a still picture.
    std::uint32_t frames = 1;
};

struct DecodeLimits {
    // Let a decoder that can reduce at no cost (JPEG) do so while the
    // picture keeps the size it is scaled to in the square.
    bool shrink = true;
    // The largest picture decoded, at most the preparation's own limit.
    std::uint64_t max_pixels = prepare::max_pixels;
    // The frame decoded, from 0: of an animation as it shows at that frame,
    // of a multi-page file that page. Each decoder reports its count in
    // Decoded::frames; one that holds a single picture ignores this.
    std::uint32_t frame = 0;
};

// Decodes bytes into out. Fails with false and error set to a phrase that
// completes "PICTURE: " (what the file is, what is wrong, what to do),
// refusing pictures beyond the limits from their headers, before allocating
// anything for their pixels, and a frame past the file's last.
bool decode_picture(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, std::string& error);

// The phrase, completing "PICTURE: ", for memory running out while a picture
// of the format ("PNG", or "" when not yet known) and size (0 x 0 when not
// yet known) is read. Cannot fail but by running out of memory.
std::string memory_message(std::string_view format, std::uint64_t width, std::uint64_t height);

} // namespace prepare

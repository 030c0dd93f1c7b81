// Decoding a picture file, whatever its format, into the RGBA pixels the
// preparation takes: PNG by libpng (png.cpp), JPEG by libjpeg-turbo
// (jpeg.cpp), GIF by giflib (gif.cpp), BMP, ICO and CUR by the program's own
// reader (bmp.cpp, ico.cpp), the Netpbm formats by libnetpbm (netpbm.cpp),
// WebP by libwebp (webp.cpp), TIFF by libtiff (tiff.cpp), SVG by librsvg
// (svg.cpp) and XPM by libXpm (xpm.cpp): these four only in the builds that
// have their libraries (BMPTABLE_READS_WEBP and the like, 1 or 0), the others
// refusing such a file with a command that converts it. Other files are named by
// file_type(). A decoder that fails reports a DecodeFailure, a code with the
// library's own words, and failure_text() words it for the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "decode/file_type.h"
#include "prepare/prepare.h"

namespace prepare {

// Bytes from malloc(), freed by free().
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
    // What the user should know of the reading, completing "warning: ", or "".
    std::string warning;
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

// Why a picture was not decoded.
enum class DecodeError {
    none,
    // No decoder takes the file: failure.type says what it is.
    not_a_picture,
    // The picture is 0 pixels wide or high.
    empty_picture,
    // Beyond the limits, from its header.
    too_large,
    // Memory ran out while reading it.
    out_of_memory,
    // Not even the library's reader could be made.
    no_memory_to_start,
    // The library refused the data: detail holds its words.
    broken,
    // A BMP, or an icon's or cursor's picture or directory, that is not read
    // (detail: what is odd, completing "a BMP ").
    bitmap_refused,
    // The JPEG needs more memory than libjpeg is given for it.
    jpeg_needs_memory,
    // A JPEG of other than 8 bits (number: its bits).
    jpeg_precision,
    // A progressive JPEG of too many scans.
    jpeg_scans,
    gif_no_picture,
    gif_no_colours,
    // A PAM of more samples a pixel than read (number: its samples).
    pam_depth,
    // A TIFF that libtiff's RGBA reading does not take (detail: its words).
    tiff_not_read,
    // An SVG with neither a width and height nor a view box.
    svg_no_size,
    // An SVG that librsvg cannot draw (detail: its words).
    svg_not_drawn,
    // An XPM whose pixels cannot fit in its bytes (the size; number: bytes).
    xpm_truncated,
    // An XPM colour that is not known (detail: its name).
    xpm_colour,
    // A frame asked for past the file's last (number: the frames it holds).
    no_such_frame,
    // A format that this build was made without (failure.type says which).
    not_built,
    // A library loaded to read the format cannot be (detail: the loader's
    // words; package: the Debian package that installs it).
    library_missing,
};

struct DecodeFailure {
    DecodeError error = DecodeError::none;
    // "PNG", "GIF frame", "Netpbm"; "" when not yet known.
    std::string format;
    // The picture's size, 0 x 0 when not yet known.
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::string detail;
    std::string_view package;
    long number = 0;
    FileType type = FileType::unknown;
};

// Decodes bytes into out; with a sink, a PNG not interlaced, a JPEG, an
// uncompressed BMP and a Netpbm picture give it their rows when it wants them (RowSink::wants_rows()), out then holding
// their size and words but no pixels. Fails with false and failure set,
// refusing pictures beyond the limits from their headers, before allocating
// anything for their pixels, and a frame past the file's last; rows given
// before a failure are to be thrown away.
bool decode_picture(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out,
                    DecodeFailure& failure, RowSink* sink = nullptr);

// Whether decode_file() reads files of the type: PNG and JPEG. Cannot fail.
bool decodes_from_file(FileType type);

// Decodes a file of the type (as file_type() tells it from its first bytes)
// as decode_picture(), reading it from where it stands as its library asks
// for bytes, so that memory does not hold it; fails as decode_picture(), a
// file that has become another kind as a broken one of the type.
bool decode_file(std::FILE* file, FileType type, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure,
                 RowSink* sink = nullptr);

// Whether this build reads files of the type. Cannot fail.
bool reads(FileType type);

// The formats this build reads, the last two joined by last_joiner: "PNG,
// JPEG, ... SVG or XPM". Cannot fail but by running out of memory.
std::string formats_read(std::string_view last_joiner);

// The phrase for failure that completes "PICTURE: ": what the file is, what
// is wrong, what to do. Cannot fail but by running out of memory.
std::string failure_text(const DecodeFailure& failure);

} // namespace prepare

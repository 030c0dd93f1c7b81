/*
 * Picks a decoder by a file's type, runs it, and turns any failure into a phrase for the user.
 * decode_picture() and decode_file() share one path: reset out and failure, record the type, call
 * one decoder, then let finish_decoding() have the last word. The decoders call back into the
 * helpers here to test a size, record a failure, get zeroed pixels or stand a picture upright.
 * failure_text() runs afterwards on the filled DecodeFailure alone, so whoever sets an error code
 * must also set the fields its phrase uses. Apart from constant tables nothing is shared between
 * calls.
 */
#include "decode/decode.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "decode/formats.h"
#include "prepare/prepare.h"

namespace prepare {

namespace {

// What to do about a picture a library refused, by its format.
struct BrokenFormat {
    std::string_view format;
    std::string_view name;
    std::string_view advice;
};

// Looked up by exact match with DecodeFailure::format, so "GIF" finds its advice while "GIF frame"
// finds none and gets the plain phrase at the end of the broken case.
constexpr BrokenFormat broken_formats[] = {
    {"PNG", "PNG", "export it again"},       {"JPEG", "JPEG", "export it again"},
    {"GIF", "GIF", "export it again"},       {"Netpbm", "Netpbm picture", "convert it again"},
    {"WebP", "WebP", "save it again"},       {"TIFF", "TIFF", "save it again"},
    {"SVG", "SVG drawing", "save it again"}, {"XPM", "XPM", "save it again"},
};

constexpr std::string_view convert_first = "; convert it to PNG first (for example: convert PICTURE picture.png)";

#ifndef BMPTABLE_READS_WEBP
// The macros need a value even when the build sets none, because optional_formats uses them in
// ordinary expressions, where an undefined name would not compile.
#define BMPTABLE_READS_WEBP 0
#endif
#ifndef BMPTABLE_READS_TIFF
#define BMPTABLE_READS_TIFF 0
#endif
#ifndef BMPTABLE_READS_SVG
#define BMPTABLE_READS_SVG 0
#endif
#ifndef BMPTABLE_READS_XPM
#define BMPTABLE_READS_XPM 0
#endif

// ImageMagick's command that converts a file to PNG.
constexpr std::string_view imagemagick_conversion = "convert PICTURE picture.png";

// The formats read by libraries that a build may be made without, and the
// command that converts such a file to PNG.
struct OptionalFormat {
    FileType type;
    // Comes from the same macro that compiles the type's case into decode_picture(), which keeps
    // the messages and the dispatch in agreement.
    bool built;
    std::string_view listed;
    std::string_view conversion;
};

// A further optional format needs a row here and a case under the same macro in decode_picture().
// PICTURE stays in the printed command for the user to replace.
constexpr OptionalFormat optional_formats[] = {
    {FileType::webp, BMPTABLE_READS_WEBP != 0, "WebP", "dwebp PICTURE -o picture.png"},
    {FileType::tiff, BMPTABLE_READS_TIFF != 0, "TIFF", imagemagick_conversion},
    {FileType::svg, BMPTABLE_READS_SVG != 0, "SVG", "rsvg-convert -o picture.png PICTURE"},
    {FileType::xpm, BMPTABLE_READS_XPM != 0, "XPM", imagemagick_conversion},
};

// The optional format of the type, or null. Cannot fail.
const OptionalFormat* optional_format(FileType type)
{
    for (const OptionalFormat& optional : optional_formats)
        if (optional.type == type)
            return &optional;
    return nullptr;
}

constexpr std::string_view formats_always[] = {"PNG", "JPEG", "GIF", "BMP", "ICO", "CUR", "PBM", "PGM", "PPM", "PAM"};

// What a file no decoder takes is, and what to do. Cannot fail but by
// running out of memory.
std::string other_file(FileType type)
{
    const std::string name(file_type_name(type));
    switch (type) {
    case FileType::empty: return name + ", not a picture";
    case FileType::photoshop: return name + "; export it as PNG from the program that made it";
    case FileType::gimp: return name + "; export it as PNG with File > Export As";
    case FileType::pdf: return name + ", not a picture; export the page as PNG";
    case FileType::gzip: return name + "; uncompress it first (gunzip)";
    case FileType::zip: return name + ", not a picture; unpack it first";
    case FileType::html: return name + ", not a picture (a download may have saved the page instead of the picture)";
    // These are real pictures without a decoder here, so the advice is conversion rather than "not
    // a picture".
    case FileType::pfm:
    case FileType::avif:
    case FileType::heif:
    case FileType::jpeg2000:
    case FileType::jpeg_xl:
    case FileType::os2_array:
    case FileType::qoi: return name + ", which this program does not read" + std::string(convert_first);
    // Covers unknown, whose name is empty, which is why this phrase leaves name out.
    default:
        return "not a picture this program reads (it reads " + formats_read(" and ") + ")" + std::string(convert_first);
    }
}

// How a picture of the orientation (EXIF's and TIFF's, 1 to 8) was turned
// upright, "" for none. Cannot fail.
const char* orientation_name(int orientation)
{
    // The words tell what was done to the stored pixels, not how they lay in the file. 1 and
    // numbers outside the range give "".
    switch (orientation) {
    case 2: return "mirrored left to right";
    case 3: return "turned half a turn";
    case 4: return "mirrored top to bottom";
    case 5: return "mirrored across its diagonal";
    case 6: return "turned a quarter turn clockwise";
    case 7: return "mirrored across its other diagonal";
    case 8: return "turned a quarter turn anticlockwise";
    default: return "";
    }
}

} // namespace

bool reads(FileType type)
{
    // Null means that no build option governs the type.
    const OptionalFormat* optional = optional_format(type);
    return optional == nullptr || optional->built;
}

std::string formats_read(std::string_view last_joiner)
{
    // The fixed names come first, so the list has at least ten entries and front() below has
    // something to return.
    std::vector<std::string_view> names(std::begin(formats_always), std::end(formats_always));
    for (const OptionalFormat& optional : optional_formats)
        if (optional.built)
            names.push_back(optional.listed);
    std::string list(names.front());
    // The joiner goes before each name after the first, and the last name gets last_joiner: with "
    // and " and no optional format built, the list ends "PPM and PAM".
    for (std::size_t at = 1; at < names.size(); ++at)
        list.append(at + 1 == names.size() ? last_joiner : ", ").append(names[at]);
    return list;
}

std::string dimensions(std::uint64_t w, std::uint64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

bool allowed(std::uint64_t w, std::uint64_t h, const DecodeLimits& limits)
{
    // Both limits must hold, so a larger limits.max_pixels cannot widen what size_allowed()
    // accepts. The product is formed only for sizes that passed the first test.
    return size_allowed(w, h) && w * h <= limits.max_pixels;
}

// The constant false lets a decoder record the failure and return in one statement. detail,
// number, package and type are left as they were, so a code whose phrase uses them needs them set
// separately.
bool fail(DecodeFailure& failure, DecodeError error, std::string_view format, Extent size)
{
    failure.error = error;
    failure.format = format;
    failure.width = size.width;
    failure.height = size.height;
    return false;
}

bool refuse_size(DecodeFailure& failure, std::string_view format, Extent size)
{
    // Expects a size already found unacceptable: whatever is not empty is called too large. A size
    // of 0 x 5 is reported as empty.
    const bool empty = size.width == 0 || size.height == 0;
    return fail(failure, empty ? DecodeError::empty_picture : DecodeError::too_large, format, size);
}

bool says_memory(const char* message)
{
    // A case-sensitive search within the text, so "Insufficient memory" counts but "MEMORY" does
    // not. message must be a terminated string.
    return std::strstr(message, "memory") != nullptr || std::strstr(message, "Memory") != nullptr;
}

void keep_message(char* to, std::size_t room, const char* message)
{
    // One byte is kept for the terminator: with room for 8, a message of 20 characters is cut to
    // 7. room must be at least 1, or the subtraction wraps round.
    const std::size_t length = std::min(std::strlen(message), room - 1);
    std::memcpy(to, message, length);
    to[length] = '\0';
}

// Overwrites the full size too, so a decoder that reduces the picture has to set full_width and
// full_height after this call.
bool allocate(Decoded& out, std::uint32_t w, std::uint32_t h)
{
    out.width = w;
    out.height = h;
    out.full_width = w;
    out.full_height = h;
    // Widening w first makes the product a std::size_t one; in 32 bits 65536 x 65536 would wrap to
    // 0.
    return out.rgba.allocate(std::size_t{w} * h * rgba_bytes);
}

bool turn_upright(Decoded& out, int orientation)
{
    if (orientation <= 1)
        return true;
    const std::uint32_t w = out.width;
    const std::uint32_t h = out.height;
    // Orientations 5 to 8 exchange rows and columns, so a 3 x 2 picture becomes 2 x 3.
    const bool swaps = orientation >= 5;
    const std::uint32_t dw = swaps ? h : w;
    const std::uint32_t dh = swaps ? w : h;
    Pixels turned;
    // The pixels are copied into a second buffer, so both pictures are in memory at once. The byte
    // count is the same for either shape, and on failure out is still the unturned picture.
    if (!turned.allocate(out.rgba.size()))
        return false;
    for (std::uint32_t dy = 0; dy < dh; ++dy)
        for (std::uint32_t dx = 0; dx < dw; ++dx) {
            // The loops walk the upright picture, and the switch finds the stored pixel (sx, sy)
            // that belongs at (dx, dy). Each target pixel is thus written exactly once.
            std::uint32_t sx = dx;
            std::uint32_t sy = dy;
            switch (orientation) {
            case 2: sx = w - 1 - dx; break;
            case 3:
                sx = w - 1 - dx;
                sy = h - 1 - dy;
                break;
            case 4: sy = h - 1 - dy; break;
            case 5:
                sx = dy;
                sy = dx;
                break;
            // For a stored picture 3 wide and 2 high, target (0, 0) takes (0, 1), the bottom left
            // pixel, and target (1, 0) takes (0, 0): a clockwise quarter turn.
            case 6:
                sx = dy;
                sy = h - 1 - dx;
                break;
            case 7:
                sx = w - 1 - dy;
                sy = h - 1 - dx;
                break;
            // Orientation 8: in the same 3 x 2 picture, target (0, 0) takes (2, 0), the top right
            // pixel.
            default:
                sx = w - 1 - dy;
                sy = dx;
                break;
            }
            // The target rows are dw pixels long and the source rows w; mixing them up would shear
            // the picture whenever the sides are swapped.
            std::memcpy(&turned[(std::size_t{dy} * dw + dx) * rgba_bytes],
                        &out.rgba[(std::size_t{sy} * w + sx) * rgba_bytes], rgba_bytes);
        }
    // The old pixels move into turned and are freed when it goes out of scope.
    out.rgba.swap(turned);
    out.width = dw;
    out.height = dh;
    if (swaps)
        std::swap(out.full_width, out.full_height);
    out.turned = orientation_name(orientation);
    return true;
}

void upright_size(Decoded& out, int orientation)
{
    // Exchanges the sizes in place, so it must run once for a picture: a second call would swap
    // them back.
    if (orientation >= 5) {
        std::swap(out.width, out.height);
        std::swap(out.full_width, out.full_height);
    }
    out.turned = orientation_name(orientation);
}

void unpremultiply(std::uint8_t* rgba, std::size_t count)
{
    for (std::uint8_t* p = rgba; p != rgba + count * rgba_bytes; p += rgba_bytes) {
        // Opaque pixels are skipped because their colours are the same either way. Alpha itself is
        // not changed.
        const unsigned a = p[3];
        if (a == 255)
            continue;
        // Alpha 0 gives black without dividing by it. Adding a / 2 rounds to the nearest: colour
        // 64 at alpha 128 gives (16320 + 64) / 128 = 128. The cap handles a colour above its
        // alpha: 120 at alpha 100 would give 306 and becomes 255.
        for (int c = 0; c < 3; ++c)
            p[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
    }
}

namespace {

// "an icon", "an SVG", "a PNG": the article as the format's name is spoken.
std::string with_article(const std::string& format)
{
    // Compares whole names, so a new format spoken with a vowel first has to be added here.
    const bool vowel_sound = format == "icon" || format == "SVG" || format == "XPM";
    return (vowel_sound ? "an " : "a ") + format;
}

} // namespace

std::string failure_text(const DecodeFailure& f)
{
    const std::string format = f.format;
    const std::string size = dimensions(f.width, f.height);
    switch (f.error) {
    case DecodeError::none:
    case DecodeError::not_a_picture: return other_file(f.type);
    case DecodeError::empty_picture:
        return with_article(format) + " picture of " + size + " pixels, which holds nothing";
    case DecodeError::too_large:
        return with_article(format) + " picture of " + size + " pixels, too large (at most " +
               std::to_string(max_side) + " on a side and " + std::to_string(max_pixels >> 20) +
               " M pixels); scale it down first";
    case DecodeError::out_of_memory:
        // Memory may run out before the format or the size is known, so each is worded only when
        // present.
        return (format.empty() ? "the picture" : with_article(format) + " picture") +
               (f.width == 0 || f.height == 0 ? "" : " of " + size + " pixels,") +
               " and memory ran out reading it; scale it down first";
    case DecodeError::no_memory_to_start:
        return "not enough memory to read the " + (format.empty() ? std::string("picture") : format);
    case DecodeError::broken:
        for (const BrokenFormat& broken : broken_formats)
            if (broken.format == format)
                return "a broken or truncated " + std::string(broken.name) + " (" + f.detail + "); " +
                       std::string(broken.advice);
        return "a broken or truncated " + format + " (" + f.detail + ")";
    case DecodeError::bitmap_refused: return with_article(format) + " " + f.detail + "; save it again as a PNG";
    case DecodeError::jpeg_needs_memory:
        // The shift turns bytes into units of 1,048,576: 224L << 20 is printed as 224.
        return "a JPEG picture of " + size + " pixels that needs more than " + std::to_string(max_jpeg_memory >> 20) +
               " MB of memory to read (progressive, in CMYK or with its colour at full resolution); scale it down or "
               "save it as a baseline JPEG first";
    case DecodeError::jpeg_precision:
        return "a " + std::to_string(f.number) +
               "-bit JPEG, which this program does not read (it reads 8-bit JPEG); convert it to PNG first";
    case DecodeError::jpeg_scans:
        return "a progressive JPEG of more than " + std::to_string(max_jpeg_scans) +
               " scans, more than any picture needs; export it again";
    case DecodeError::gif_no_picture: return "a GIF without a picture in it";
    case DecodeError::gif_no_colours: return "a GIF without colours; export it again";
    case DecodeError::pam_depth:
        return "a PAM picture of " + std::to_string(f.number) +
               " samples a pixel, which this program does not read (it reads at most " +
               std::to_string(max_netpbm_depth) + ": grey or RGB, each with alpha)";
    case DecodeError::tiff_not_read:
        return "a TIFF that this program cannot read (" + f.detail + ")" + std::string(convert_first);
    case DecodeError::svg_no_size: return "an SVG drawing without a size (neither a width and height nor a view box)";
    case DecodeError::svg_not_drawn: return "an SVG drawing that librsvg cannot draw (" + f.detail + ")";
    case DecodeError::xpm_truncated:
        return "a truncated XPM (its " + size + " pixels do not fit in its " + std::to_string(f.number) +
               " bytes); save it again";
    case DecodeError::no_such_frame:
        // The user counts frames from 1 while DecodeLimits::frame counts from 0, so a file of 5
        // frames offers 1 to 5.
        return f.number == 1 ? "a picture of one frame, so --frame can only be 1"
                             : "a picture of " + std::to_string(f.number) + " frames, so --frame can be 1 to " +
                                   std::to_string(f.number);
    case DecodeError::not_built:
        if (const OptionalFormat* optional = optional_format(f.type))
            return std::string(file_type_name(f.type)) + ", which this build of bmptable-prepare does not read; " +
                   "convert it first: " + std::string(optional->conversion);
        return other_file(f.type);
    // The braces confine optional to this case; without them the later label would jump past its
    // initialisation, which C++ forbids.
    case DecodeError::library_missing: {
        const OptionalFormat* optional = optional_format(f.type);
        // package is a view, so the characters it points to must still exist when the phrase is
        // built.
        return std::string(file_type_name(f.type)) + ", which needs a library that cannot be loaded (" + f.detail +
               "); install the package " + std::string(f.package) + " or convert it first: " +
               std::string(optional != nullptr ? optional->conversion : imagemagick_conversion);
    }
    case DecodeError::xpm_colour:
        return "an XPM whose colour \"" + f.detail +
               "\" this program does not know (it knows None, #RGB to #RRRRGGGGBBBB and the X11 colour names)" +
               std::string(convert_first);
    }
    // The switch has no default, which lets compilers warn about an error code without a case;
    // this line serves values outside the enumeration.
    return other_file(f.type);
}

namespace {

// Ends a decoding that decoded or not: refuses a frame past the file's last,
// and keeps no pixels of a failure; gives whether the picture is decoded.
bool finish_decoding(bool decoded, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure)
{
    // frames starts at 1, so a decoder of still pictures need not set it: frame 0 passes and frame
    // 1 is refused with number 1. A decoder's own failure is kept, because the test applies only
    // after success.
    if (decoded && limits.frame >= out.frames) {
        failure.error = DecodeError::no_such_frame;
        failure.number = out.frames;
        decoded = false;
    }
    // Frees the pixels of a partial or refused picture; the size and words in out remain.
    if (!decoded)
        out.rgba = Pixels();
    return decoded;
}

} // namespace

bool decode_picture(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out,
                    DecodeFailure& failure, RowSink* sink)
{
    // Clearing both first keeps results of an earlier call out of this one. The type is recorded
    // after the reset because failure_text() needs it for several codes.
    out = Decoded{};
    failure = DecodeFailure{};
    failure.type = file_type(bytes);
    ByteSource source(bytes);
    bool decoded = false;
    switch (failure.type) {
    case FileType::png: decoded = decode_png(source, limits, out, failure, sink); break;
    case FileType::jpeg: decoded = decode_jpeg(source, limits, out, failure, sink); break;
    case FileType::gif: decoded = decode_gif(bytes, limits, out, failure); break;
    case FileType::bmp: decoded = decode_bmp(bytes, limits, out, failure, sink); break;
    case FileType::icon:
    case FileType::cursor: decoded = decode_icon(bytes, limits, out, failure); break;
    case FileType::netpbm: decoded = decode_netpbm(bytes, limits, out, failure, sink); break;
#if BMPTABLE_READS_WEBP
    // Compiled only with its library, so a build without it has no reference to the decoder and
    // the type falls to the default.
    case FileType::webp: decoded = decode_webp(bytes, limits, out, failure); break;
#endif
#if BMPTABLE_READS_TIFF
    case FileType::tiff: decoded = decode_tiff(bytes, limits, out, failure); break;
#endif
#if BMPTABLE_READS_SVG
    case FileType::svg: decoded = decode_svg(bytes, limits, out, failure); break;
#endif
#if BMPTABLE_READS_XPM
    case FileType::xpm: decoded = decode_xpm(bytes, limits, out, failure); break;
#endif
    // reads() is false just for an optional format left out of the build, so a WebP file there
    // gets not_built and the conversion command, while a PDF gets not_a_picture.
    default: failure.error = reads(failure.type) ? DecodeError::not_a_picture : DecodeError::not_built; break;
    }
    return finish_decoding(decoded, limits, out, failure);
}

// Must name the same types as the cases in decode_file().
bool decodes_from_file(FileType type) { return type == FileType::png || type == FileType::jpeg; }

bool decode_file(std::FILE* file, FileType type, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure,
                 RowSink* sink)
{
    out = Decoded{};
    failure = DecodeFailure{};
    failure.type = type;
    // Reading starts at the file's current position, so a caller that took bytes to tell the type
    // has to go back to the start first. The file is not closed here.
    ByteSource source(file);
    bool decoded = false;
    switch (type) {
    case FileType::png: decoded = decode_png(source, limits, out, failure, sink); break;
    case FileType::jpeg: decoded = decode_jpeg(source, limits, out, failure, sink); break;
    // Other types are refused without reading anything from the file.
    default: failure.error = DecodeError::not_a_picture; break;
    }
    return finish_decoding(decoded, limits, out, failure);
}

} // namespace prepare

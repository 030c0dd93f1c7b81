// TIFF through libtiff: the page asked for (the first by default), whatever
// its samples (1-bit scans in CCITT group 3 or 4, grey, palette, RGB and
// RGBA, 8 or 16 bits, in strips or tiles), converted to RGBA by libtiff's
// own TIFFRGBAImage, then turned upright by the orientation tag. libtiff's
// messages go to handlers of the reading's own, never to the terminal; its
// allocations are capped. libtiff is loaded only when a TIFF is read
// (loaded_library.h).
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "decode/formats.h"
#include "decode/loaded_library.h"

namespace prepare {

namespace {

// The most libtiff may allocate at once for its own work (a strip or tile
// decoded, its tables): a strip of the largest picture taken, 8 bits a sample.
constexpr tmsize_t max_tiff_allocation = 256 << 20;

struct TiffInput {
    std::span<const std::uint8_t> bytes;
    toff_t at = 0;
    // libtiff's first error message of the reading.
    char message[200] = "";
};

// The callbacks take the parameters libtiff passes, in its order.
// NOLINTBEGIN(bugprone-easily-swappable-parameters)
extern "C" tmsize_t tiff_read(thandle_t handle, void* to, tmsize_t size)
{
    auto* input = static_cast<TiffInput*>(handle);
    if (size < 0 || input->at >= input->bytes.size())
        return 0;
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(size), input->bytes.size() - input->at);
    std::memcpy(to, input->bytes.data() + input->at, count);
    input->at += count;
    return static_cast<tmsize_t>(count);
}

// The file is read only. Fails always.
extern "C" tmsize_t tiff_write(thandle_t /*handle*/, void* /*from*/, tmsize_t /*size*/) { return -1; }

// Moves to an offset, which may lie past the end (reads there give nothing).
extern "C" toff_t tiff_seek(thandle_t handle, toff_t offset, int whence)
{
    auto* input = static_cast<TiffInput*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = input->at;
    else if (whence == SEEK_END)
        base = input->bytes.size();
    input->at = base + offset;
    return input->at;
}
// NOLINTEND(bugprone-easily-swappable-parameters)

extern "C" int tiff_close(thandle_t /*handle*/) { return 0; }

extern "C" toff_t tiff_size(thandle_t handle) { return static_cast<TiffInput*>(handle)->bytes.size(); }

// No mapping: libtiff reads through tiff_read. Fails always.
extern "C" int tiff_map(thandle_t /*handle*/, void** /*base*/, toff_t* /*size*/) { return 0; }

extern "C" void tiff_unmap(thandle_t /*handle*/, void* /*base*/, toff_t /*size*/) {}

// Keeps libtiff's first error of the reading. Cannot fail.
extern "C" int tiff_failed(TIFF* /*tif*/, void* user, const char* /*module*/, const char* format, va_list args)
{
    auto* input = static_cast<TiffInput*>(user);
    if (input->message[0] == '\0')
        (void)std::vsnprintf(input->message, sizeof input->message, format, args);
    return 1;
}

// libtiff's warnings are not the user's concern. Cannot fail.
extern "C" int tiff_warned(TIFF* /*tif*/, void* /*user*/, const char* /*module*/, const char* /*format*/,
                           va_list /*args*/)
{
    return 1;
}

// libtiff and the functions of it that the reading calls.
struct Libtiff {
    LoadedLibrary tiff;
    decltype(&::TIFFSetErrorHandler) TIFFSetErrorHandler = nullptr;
    decltype(&::TIFFSetWarningHandler) TIFFSetWarningHandler = nullptr;
    decltype(&::TIFFOpenOptionsAlloc) TIFFOpenOptionsAlloc = nullptr;
    decltype(&::TIFFOpenOptionsFree) TIFFOpenOptionsFree = nullptr;
    decltype(&::TIFFOpenOptionsSetMaxSingleMemAlloc) TIFFOpenOptionsSetMaxSingleMemAlloc = nullptr;
    decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) TIFFOpenOptionsSetErrorHandlerExtR = nullptr;
    decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) TIFFOpenOptionsSetWarningHandlerExtR = nullptr;
    decltype(&::TIFFClientOpenExt) TIFFClientOpenExt = nullptr;
    decltype(&::TIFFClose) TIFFClose = nullptr;
    decltype(&::TIFFNumberOfDirectories) TIFFNumberOfDirectories = nullptr;
    decltype(&::TIFFSetDirectory) TIFFSetDirectory = nullptr;
    decltype(&::TIFFGetField) TIFFGetField = nullptr;
    decltype(&::TIFFGetFieldDefaulted) TIFFGetFieldDefaulted = nullptr;
    decltype(&::TIFFIsTiled) TIFFIsTiled = nullptr;
    decltype(&::TIFFIsCODECConfigured) TIFFIsCODECConfigured = nullptr;
    decltype(&::TIFFRGBAImageOK) TIFFRGBAImageOK = nullptr;
    decltype(&::TIFFRGBAImageBegin) TIFFRGBAImageBegin = nullptr;
    decltype(&::TIFFRGBAImageGet) TIFFRGBAImageGet = nullptr;
    decltype(&::TIFFRGBAImageEnd) TIFFRGBAImageEnd = nullptr;

    // Loads libtiff and finds the functions; fails with false and what is
    // missing in error.
    bool load(LibraryMissing& error)
    {
        return tiff.load("libtiff.so.6", "libtiff6", error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFSetErrorHandler, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFSetWarningHandler, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFOpenOptionsAlloc, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFOpenOptionsFree, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFOpenOptionsSetMaxSingleMemAlloc, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFOpenOptionsSetErrorHandlerExtR, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFOpenOptionsSetWarningHandlerExtR, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFClientOpenExt, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFClose, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFNumberOfDirectories, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFSetDirectory, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFGetField, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFGetFieldDefaulted, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFIsTiled, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFIsCODECConfigured, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFRGBAImageOK, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFRGBAImageBegin, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFRGBAImageGet, error) &&
               BMPTABLE_LIBRARY_FUNCTION(tiff, TIFFRGBAImageEnd, error);
    }
};

// The open file, its options and its conversion, released however the
// reading ends, before the library that made them.
struct TiffReader {
    const Libtiff& l;
    TIFFOpenOptions* options = nullptr;
    TIFF* tif = nullptr;
    TIFFRGBAImage image{};
    bool begun = false;
    explicit TiffReader(const Libtiff& library) : l(library) {}
    TiffReader(const TiffReader&) = delete;
    TiffReader& operator=(const TiffReader&) = delete;
    ~TiffReader()
    {
        if (begun)
            l.TIFFRGBAImageEnd(&image);
        if (tif != nullptr)
            l.TIFFClose(tif);
        if (options != nullptr)
            l.TIFFOpenOptionsFree(options);
    }
};

// "palette", "RGB with alpha", for the report. Cannot fail.
std::string photometric_name(unsigned photometric, unsigned samples, bool alpha)
{
    std::string name;
    switch (photometric) {
    case PHOTOMETRIC_MINISWHITE: name = "greyscale, 0 is white"; break;
    case PHOTOMETRIC_MINISBLACK: name = "greyscale"; break;
    case PHOTOMETRIC_PALETTE: name = "palette"; break;
    case PHOTOMETRIC_RGB: name = "RGB"; break;
    case PHOTOMETRIC_SEPARATED: name = "CMYK"; break;
    case PHOTOMETRIC_YCBCR: name = "YCbCr"; break;
    case PHOTOMETRIC_CIELAB: name = "CIE L*a*b*"; break;
    default: name = "photometric " + std::to_string(photometric); break;
    }
    if (alpha)
        name += " with alpha";
    else if (photometric == PHOTOMETRIC_MINISBLACK && samples == 2)
        name += " with an extra sample";
    return name;
}

// "CCITT group 4", for the report. Cannot fail.
std::string compression_name(unsigned compression)
{
    switch (compression) {
    case COMPRESSION_NONE: return "uncompressed";
    case COMPRESSION_CCITTRLE: return "CCITT modified Huffman";
    case COMPRESSION_CCITTFAX3: return "CCITT group 3";
    case COMPRESSION_CCITTFAX4: return "CCITT group 4";
    case COMPRESSION_LZW: return "LZW";
    case COMPRESSION_OJPEG:
    case COMPRESSION_JPEG: return "JPEG";
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return "Deflate";
    case COMPRESSION_PACKBITS: return "PackBits";
    case COMPRESSION_JBIG: return "JBIG";
    case COMPRESSION_LZMA: return "LZMA";
    case COMPRESSION_ZSTD: return "Zstandard";
    case COMPRESSION_WEBP: return "WebP";
    default: return "method " + std::to_string(compression);
    }
}

// Sets failure for a TIFF that libtiff cannot read, in libtiff's words;
// gives false.
bool refuse_broken(const TiffInput& input, DecodeFailure& failure)
{
    failure.detail = input.message[0] != '\0' ? input.message : "its page cannot be read";
    return fail(failure, DecodeError::broken, "TIFF");
}

// Opens the file of input into reader, libtiff's messages kept in input;
// fails with false and failure set.
bool open_tiff(const Libtiff& l, TiffInput& input, TiffReader& reader, DecodeFailure& failure)
{
    // Messages of libtiff that no reading's handler takes.
    l.TIFFSetErrorHandler(nullptr);
    l.TIFFSetWarningHandler(nullptr);
    reader.options = l.TIFFOpenOptionsAlloc();
    if (reader.options == nullptr)
        return fail(failure, DecodeError::no_memory_to_start, "TIFF");
    l.TIFFOpenOptionsSetMaxSingleMemAlloc(reader.options, max_tiff_allocation);
    l.TIFFOpenOptionsSetErrorHandlerExtR(reader.options, tiff_failed, &input);
    l.TIFFOpenOptionsSetWarningHandlerExtR(reader.options, tiff_warned, &input);
    // "m": no mapping; "r": read only.
    reader.tif = l.TIFFClientOpenExt("TIFF", "rm", &input, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                                     tiff_map, tiff_unmap, reader.options);
    if (reader.tif == nullptr)
        return says_memory(input.message) ? fail(failure, DecodeError::no_memory_to_start, "TIFF")
                                          : refuse_broken(input, failure);
    return true;
}

} // namespace

bool decode_tiff(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure)
{
    out.format = "TIFF";
    Libtiff l;
    LibraryMissing missing;
    if (!l.load(missing))
        return refuse_missing(failure, missing, "TIFF");
    TiffInput input{bytes};
    TiffReader reader(l);
    if (!open_tiff(l, input, reader, failure))
        return false;
    auto broken = [&] { return refuse_broken(input, failure); };
    TIFF* tif = reader.tif;
    const tdir_t pages = l.TIFFNumberOfDirectories(tif);
    out.frames = pages > 1 ? pages : 1;
    if (limits.frame >= out.frames) {
        failure.number = out.frames;
        return fail(failure, DecodeError::no_such_frame, "TIFF");
    }
    if (limits.frame > 0 && l.TIFFSetDirectory(tif, static_cast<tdir_t>(limits.frame)) == 0)
        return broken();
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t photometric = 0;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    l.TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    l.TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    l.TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    l.TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    l.TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    l.TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    l.TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    out.full_width = w;
    out.full_height = h;
    if (!allowed(w, h, limits))
        return refuse_size(failure, "TIFF", {w, h});
    // Without this, a codec libtiff lacks reads as a broken strip.
    if (l.TIFFIsCODECConfigured(compression) == 0) {
        failure.detail = "no decoder for its compression, " + compression_name(compression);
        return fail(failure, DecodeError::tiff_not_read, "TIFF");
    }
    char why[1024] = "";
    if (l.TIFFRGBAImageOK(tif, why) == 0) {
        failure.detail = why;
        return fail(failure, DecodeError::tiff_not_read, "TIFF");
    }
    if (l.TIFFRGBAImageBegin(&reader.image, tif, 1, why) == 0) {
        if (input.message[0] == '\0')
            keep_message(input.message, why);
        return broken();
    }
    reader.begun = true;
    const bool alpha = reader.image.alpha != 0;
    out.kind = photometric_name(photometric, samples, alpha) + ", " + std::to_string(bits) +
               (bits == 1 ? " bit, " : " bits, ") + compression_name(compression) +
               (l.TIFFIsTiled(tif) != 0 ? ", tiled" : ", in strips");
    // Read as stored, rows from the top; turn_upright() does every turn.
    reader.image.req_orientation = ORIENTATION_TOPLEFT;
    reader.image.orientation = ORIENTATION_TOPLEFT;
    if (!allocate(out, w, h))
        return fail(failure, DecodeError::out_of_memory, "TIFF", {w, h});
    // TIFFRGBAImage gives ABGR words, the bytes R, G, B, A in memory on a
    // little-endian machine, with the alpha premultiplied.
    static_assert(std::endian::native == std::endian::little);
    if (l.TIFFRGBAImageGet(&reader.image, reinterpret_cast<std::uint32_t*>(out.rgba.data()), w, h) == 0)
        return says_memory(input.message) ? fail(failure, DecodeError::out_of_memory, "TIFF", {w, h}) : broken();
    if (alpha)
        unpremultiply(out.rgba.data(), std::size_t{w} * h);
    if (orientation < 1 || orientation > 8)
        orientation = ORIENTATION_TOPLEFT;
    if (!turn_upright(out, orientation))
        return fail(failure, DecodeError::out_of_memory, "TIFF", {w, h});
    return true;
}

} // namespace prepare

#include "prepare/decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

extern "C" {
#include <netpbm/pam.h>
}

#include "io/platform.h"
#include "prepare/prepare.h"
#include "prepare/stb_bmp.h"

// The decoders report errors by jumping back to where they were called
// (setjmp and longjmp: libpng, libjpeg and libnetpbm are C libraries). The
// functions that call setjmp keep every object they own outside themselves,
// in the caller's frame, so that a jump skips no destructor.

namespace prepare {

namespace {

constexpr std::size_t rgba_bytes = 4;

// "W x H". Cannot fail.
std::string dimensions(std::uint64_t w, std::uint64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

// Whether the decoders take a picture of w x h.
bool allowed(std::uint64_t w, std::uint64_t h, const DecodeLimits& limits)
{
    return size_allowed(w, h) && w * h <= limits.max_pixels;
}

// The message for a picture too large, or empty, before it is decoded.
bool refuse_size(std::string_view format, std::uint64_t w, std::uint64_t h, std::string& error)
{
    if (w == 0 || h == 0)
        error = "a " + std::string(format) + " picture of " + dimensions(w, h) + " pixels, which holds nothing";
    else
        error = "a " + std::string(format) + " picture of " + dimensions(w, h) + " pixels, too large (at most " +
                std::to_string(max_side) + " on a side and " + std::to_string(max_pixels >> 20) +
                " M pixels); scale it down first";
    return false;
}

// Sets error to memory_message(); gives false.
bool refuse_memory(std::string_view format, std::uint64_t w, std::uint64_t h, std::string& error)
{
    error = memory_message(format, w, h);
    return false;
}

// Whether a library's message says that memory ran out. Cannot fail.
bool says_memory(const char* message)
{
    return std::strstr(message, "memory") != nullptr || std::strstr(message, "Memory") != nullptr;
}

// Keeps a library's message, cut to fit.
template <std::size_t n>
void keep_message(char (&to)[n], const char* message)
{
    const std::size_t length = std::min(std::strlen(message), n - 1);
    std::memcpy(to, message, length);
    to[length] = '\0';
}

// Gives out room for w x h transparent pixels, its size also the full one;
// fails with false when memory runs out.
bool allocate(Decoded& out, std::uint32_t w, std::uint32_t h)
{
    out.width = w;
    out.height = h;
    out.full_width = w;
    out.full_height = h;
    return out.rgba.allocate(std::size_t{w} * h * rgba_bytes);
}

// ---- PNG: libpng's own reading, with the transformations that give 8-bit
// RGBA: palettes to their colours, tRNS to alpha, grey to RGB, 16 bits
// scaled to 8, interlacing undone. No gamma or colour management.

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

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
extern "C" void png_read_memory(png_structp png, png_bytep destination, png_size_t count)
{
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->size - reader->at)
        png_error(png, "the file ends early");
    std::memcpy(destination, reader->data + reader->at, count);
    reader->at += count;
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

enum class Stage { header, size, depth, memory, done };

// Reads the PNG into out, with rows holding one pointer per row.
Stage read_png(PngReader& reader, MemoryReader& input, const DecodeLimits& limits, Decoded& out,
               std::vector<png_bytep>& rows)
{
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png))) // NOLINT(cert-err52-cpp): libpng's way of failing
        return Stage::header;
    png_set_read_fn(png, &input, png_read_memory);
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
    if (!allocate(out, w, h))
        return Stage::memory;
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = out.rgba.data() + std::size_t{y} * w * rgba_bytes;
    png_read_image(png, rows.data());
    return Stage::done;
}

// Decodes a PNG; fails with false and error set, as decode_picture().
bool decode_png(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, std::string& error)
{
    PngFailure failure{};
    PngReader reader(failure);
    if (reader.info == nullptr) {
        error = "not enough memory to read the PNG";
        return false;
    }
    MemoryReader input{bytes.data(), bytes.size(), 0};
    std::vector<png_bytep> rows;
    const Stage stage = read_png(reader, input, limits, out, rows);
    if (stage == Stage::size)
        return refuse_size("PNG", out.full_width, out.full_height, error);
    if (stage == Stage::memory || (stage == Stage::header && failure.memory))
        return refuse_memory("PNG", out.full_width, out.full_height, error);
    if (stage == Stage::header) {
        error = std::string("a broken or truncated PNG (") + failure.message + "); export it again";
        return false;
    }
    return true;
}

// ---- JPEG: libjpeg-turbo, reduced by 1/2, 1/4 or 1/8 at decoding when
// the picture is scaled down anyway, turned upright by its EXIF orientation.

// The most scans a progressive JPEG may have: encoders write about ten, and
// each scan is a pass over the whole picture.
constexpr int max_jpeg_scans = 256;

// The most memory libjpeg may take for its own work: the coefficients of a
// progressive picture of max_pixels with its colour at half resolution
// (192 MB), and room for its tables.
constexpr long max_jpeg_memory = 224L << 20;

enum class JpegTrouble { broken, memory, precision, scans };

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    JpegTrouble trouble;
};

// Jumps back to the reader with trouble.
[[noreturn]] void jpeg_stop(j_common_ptr cinfo, JpegTrouble trouble)
{
    auto* failure = reinterpret_cast<JpegFailure*>(cinfo->err);
    failure->trouble = trouble;
    std::longjmp(failure->jump, 1); // NOLINT(cert-err52-cpp): libjpeg's way of failing
}

// libjpeg's error handler: keeps the message and jumps back to the reader.
extern "C" void jpeg_failed(j_common_ptr cinfo)
{
    auto* failure = reinterpret_cast<JpegFailure*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, failure->message);
    switch (cinfo->err->msg_code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE: jpeg_stop(cinfo, JpegTrouble::memory);
    case JERR_BAD_PRECISION: jpeg_stop(cinfo, JpegTrouble::precision);
    default: jpeg_stop(cinfo, JpegTrouble::broken);
    }
}

// libjpeg's progress monitor: stops a picture of too many scans.
extern "C" void jpeg_progressed(j_common_ptr cinfo)
{
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > max_jpeg_scans)
        jpeg_stop(cinfo, JpegTrouble::scans);
}

// libjpeg carries on past damaged or missing data with a warning, filling
// in grey; a picture that is not all there is refused here instead.
extern "C" void jpeg_warned(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    switch (cinfo->err->msg_code) {
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL: jpeg_failed(cinfo); break;
    default: break;
    }
}

// The orientation tag (1 to 8) in the TIFF structure of an EXIF block, 1
// when it has none or the structure is damaged.
int tiff_orientation(const std::uint8_t* tiff, std::size_t size)
{
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    auto u16 = [&](std::size_t at) {
        return little ? static_cast<unsigned>(tiff[at] | tiff[at + 1] << 8)
                      : static_cast<unsigned>(tiff[at] << 8 | tiff[at + 1]);
    };
    const std::uint32_t ifd = little ? (std::uint32_t{u16(6)} << 16 | u16(4)) : (std::uint32_t{u16(4)} << 16 | u16(6));
    if (ifd > size - 2)
        return 1;
    const unsigned count = u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t entry = std::size_t{ifd} + 2 + std::size_t{i} * 12;
        if (entry + 12 > size)
            return 1;
        if (u16(entry) == 0x0112 && u16(entry + 2) == 3) {
            const unsigned value = u16(entry + 8);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

struct JpegReader {
    jpeg_decompress_struct cinfo{};
    JpegFailure failure{};
    jpeg_progress_mgr progress{};
    // The EXIF orientation (1 to 8), 0 until an EXIF block is seen.
    int orientation = 0;
    bool created = false;
    JpegReader() = default;
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
    ~JpegReader()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

// The next byte of the JPEG; at its end libjpeg's warning stops the reading.
unsigned jpeg_next_byte(j_decompress_ptr cinfo)
{
    jpeg_source_mgr* source = cinfo->src;
    if (source->bytes_in_buffer == 0)
        (void)(*source->fill_input_buffer)(cinfo);
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// Reads an APP1 marker in place, keeping nothing of it but the orientation
// of the first EXIF block; the others are skipped. Fails as libjpeg does at
// the end of the data.
extern "C" boolean jpeg_read_app1(j_decompress_ptr cinfo)
{
    auto* reader = static_cast<JpegReader*>(cinfo->client_data);
    const unsigned high = jpeg_next_byte(cinfo);
    const std::size_t length = high << 8 | jpeg_next_byte(cinfo);
    const std::size_t size = length >= 2 ? length - 2 : 0;
    const jpeg_source_mgr* source = cinfo->src;
    if (reader->orientation == 0 && size >= 14 && source->bytes_in_buffer >= size &&
        std::memcmp(source->next_input_byte, "Exif\0\0", 6) == 0)
        reader->orientation = tiff_orientation(source->next_input_byte + 6, size - 6);
    if (size > 0)
        (*cinfo->src->skip_input_data)(cinfo, static_cast<long>(size));
    return TRUE;
}

const char* orientation_name(int orientation)
{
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

// Turns out upright: the display pixel (x, y) is the stored pixel the EXIF
// orientation names. Fails with false when memory runs out.
bool turn_upright(Decoded& out, int orientation)
{
    if (orientation <= 1)
        return true;
    const std::uint32_t w = out.width;
    const std::uint32_t h = out.height;
    const bool swaps = orientation >= 5;
    const std::uint32_t dw = swaps ? h : w;
    const std::uint32_t dh = swaps ? w : h;
    Pixels turned;
    if (!turned.allocate(out.rgba.size()))
        return false;
    for (std::uint32_t dy = 0; dy < dh; ++dy)
        for (std::uint32_t dx = 0; dx < dw; ++dx) {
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
            case 6:
                sx = dy;
                sy = h - 1 - dx;
                break;
            case 7:
                sx = w - 1 - dy;
                sy = h - 1 - dx;
                break;
            default:
                sx = w - 1 - dy;
                sy = dx;
                break;
            }
            std::memcpy(&turned[(std::size_t{dy} * dw + dx) * rgba_bytes],
                        &out.rgba[(std::size_t{sy} * w + sx) * rgba_bytes], rgba_bytes);
        }
    out.rgba.swap(turned);
    out.width = dw;
    out.height = dh;
    if (swaps)
        std::swap(out.full_width, out.full_height);
    out.turned = orientation_name(orientation);
    return true;
}

// The largest reduction (8, 4 or 2) after which the picture still has at
// least the size it gets in the square, the same size; 1 for none.
unsigned jpeg_reduction(std::uint32_t w, std::uint32_t h)
{
    const Dimensions target = square_size({w, h}, false);
    for (const unsigned by : {8u, 4u, 2u}) {
        const std::uint32_t rw = (w + by - 1) / by;
        const std::uint32_t rh = (h + by - 1) / by;
        const Dimensions reduced = square_size({rw, rh}, false);
        if (rw >= target.width && rh >= target.height && reduced.width == target.width &&
            reduced.height == target.height)
            return by;
    }
    return 1;
}

// One RGB channel of a CMYK pixel. Cannot fail.
std::uint8_t cmyk_channel(unsigned colour, unsigned black, bool inverted)
{
    if (!inverted) {
        colour = 255 - colour;
        black = 255 - black;
    }
    return static_cast<std::uint8_t>((colour * black + 127) / 255);
}

// Reads the JPEG into out, with row for a CMYK row; gives the stage it
// reached, done when the picture is whole.
Stage read_jpeg(JpegReader& reader, std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out,
                std::vector<std::uint8_t>& row)
{
    jpeg_decompress_struct& cinfo = reader.cinfo;
    cinfo.err = jpeg_std_error(&reader.failure.manager);
    reader.failure.manager.error_exit = jpeg_failed;
    reader.failure.manager.emit_message = jpeg_warned;
    if (setjmp(reader.failure.jump)) // NOLINT(cert-err52-cpp): libjpeg's way of failing
        return Stage::header;
    jpeg_create_decompress(&cinfo);
    reader.created = true;
    cinfo.client_data = &reader;
    cinfo.mem->max_memory_to_use = max_jpeg_memory;
    reader.progress.progress_monitor = jpeg_progressed;
    cinfo.progress = &reader.progress;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 1, jpeg_read_app1);
    jpeg_read_header(&cinfo, TRUE);
    out.format = "JPEG";
    out.full_width = cinfo.image_width;
    out.full_height = cinfo.image_height;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    out.kind = cinfo.num_components == 1 ? "greyscale" : cmyk ? "CMYK" : "colour";
    out.kind += cinfo.progressive_mode != 0 ? ", progressive" : ", baseline";
    if (!allowed(cinfo.image_width, cinfo.image_height, limits))
        return Stage::size;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    if (limits.shrink) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = jpeg_reduction(cinfo.image_width, cinfo.image_height);
    }
    jpeg_start_decompress(&cinfo);
    const std::uint32_t w = cinfo.output_width;
    const std::uint32_t h = cinfo.output_height;
    const Dimensions full{out.full_width, out.full_height};
    if (!allocate(out, w, h))
        return Stage::memory;
    out.full_width = full.width;
    out.full_height = full.height;
    out.reduced_by = static_cast<int>(cinfo.scale_denom);
    if (cmyk)
        row.resize(std::size_t{w} * 4);
    while (cinfo.output_scanline < h) {
        std::uint8_t* line = &out.rgba[std::size_t{cinfo.output_scanline} * w * rgba_bytes];
        JSAMPROW target = cmyk ? row.data() : line;
        jpeg_read_scanlines(&cinfo, &target, 1);
        if (!cmyk)
            continue;
        // CMYK as browsers show it: Adobe's files store the inks inverted.
        const bool inverted = cinfo.saw_Adobe_marker != 0;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t* s = &row[std::size_t{x} * 4];
            std::uint8_t* d = line + std::size_t{x} * rgba_bytes;
            for (int c = 0; c < 3; ++c)
                d[c] = cmyk_channel(s[c], s[3], inverted);
            d[3] = 255;
        }
    }
    jpeg_finish_decompress(&cinfo);
    return turn_upright(out, reader.orientation) ? Stage::done : Stage::memory;
}

// Decodes a JPEG; fails with false and error set, as decode_picture().
bool decode_jpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, std::string& error)
{
    JpegReader reader;
    std::vector<std::uint8_t> row;
    const Stage stage = read_jpeg(reader, bytes, limits, out, row);
    const jpeg_decompress_struct& cinfo = reader.cinfo;
    if (stage == Stage::size)
        return refuse_size("JPEG", cinfo.image_width, cinfo.image_height, error);
    if (stage == Stage::memory)
        return refuse_memory("JPEG", cinfo.image_width, cinfo.image_height, error);
    if (stage == Stage::done)
        return true;
    switch (reader.failure.trouble) {
    case JpegTrouble::memory:
        if (reader.failure.manager.msg_code == JERR_NO_BACKING_STORE)
            error = "a JPEG picture of " + dimensions(cinfo.image_width, cinfo.image_height) +
                    " pixels that needs more than " + std::to_string(max_jpeg_memory >> 20) +
                    " MB of memory to read (progressive, in CMYK or with its colour at full "
                    "resolution); scale it down or save it as a baseline JPEG first";
        else
            refuse_memory("JPEG", cinfo.image_width, cinfo.image_height, error);
        break;
    case JpegTrouble::precision:
        error = "a " + std::to_string(cinfo.data_precision) +
                "-bit JPEG, which this program does not read (it reads 8-bit JPEG); convert it to PNG first";
        break;
    case JpegTrouble::scans:
        error = "a progressive JPEG of more than " + std::to_string(max_jpeg_scans) +
                " scans, more than any picture needs; export it again";
        break;
    case JpegTrouble::broken:
        error = std::string("a broken or truncated JPEG (") + reader.failure.message + "); export it again";
        break;
    }
    return false;
}

// ---- GIF: giflib, the first frame on the logical screen, the rest of the
// screen transparent, the transparent index of its graphic control.

// Hands giflib up to count bytes; gives fewer at the end of the file.
extern "C" int gif_read_memory(GifFileType* gif, GifByteType* destination, int count)
{
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(count), reader->size - reader->at);
    std::memcpy(destination, reader->data + reader->at, n);
    reader->at += n;
    return static_cast<int>(n);
}

struct GifReader {
    GifFileType* gif = nullptr;
    GifReader() = default;
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;
    ~GifReader()
    {
        int status = 0;
        if (gif != nullptr)
            DGifCloseFile(gif, &status);
    }
};

// Sets error from giflib's error code, for a GIF of the size in out; gives
// false.
bool gif_failed(int code, const Decoded& out, std::string& error)
{
    if (code == D_GIF_ERR_NOT_ENOUGH_MEM)
        return refuse_memory("GIF", out.full_width, out.full_height, error);
    const char* reason = GifErrorString(code);
    error = std::string("a broken or truncated GIF (") + (reason != nullptr ? reason : "unknown error") +
            "); export it again";
    return false;
}

// Lays one row of colour indexes on the screen at row y, the frame's left
// edge at left: transparent indexes and what falls off the screen left out.
void lay_gif_row(const std::vector<GifPixelType>& line, const ColorMapObject* colours, int transparent,
                 const GifImageDesc& desc, std::uint64_t y, Decoded& out)
{
    if (y >= out.height)
        return;
    for (std::size_t x = 0; x < line.size(); ++x) {
        const std::uint64_t sx = x + static_cast<std::uint64_t>(desc.Left);
        const int index = line[x];
        if (sx >= out.width || index == transparent)
            continue;
        std::uint8_t* d = &out.rgba[(y * out.width + sx) * rgba_bytes];
        // An index past the colour table is black, as browsers show it.
        if (index < colours->ColorCount) {
            d[0] = colours->Colors[index].Red;
            d[1] = colours->Colors[index].Green;
            d[2] = colours->Colors[index].Blue;
        }
        d[3] = 255;
    }
}

// The first image's pixels onto the screen out holds.
bool read_gif_frame(GifFileType* gif, int transparent, const DecodeLimits& limits, Decoded& out, std::string& error)
{
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return gif_failed(gif->Error, out, error);
    const GifImageDesc& desc = gif->Image;
    const auto w = static_cast<std::uint64_t>(std::max(desc.Width, 0));
    const auto h = static_cast<std::uint64_t>(std::max(desc.Height, 0));
    if (!allowed(w, h, limits))
        return refuse_size("GIF frame", w, h, error);
    const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colours == nullptr || colours->Colors == nullptr) {
        error = "a GIF without colours; export it again";
        return false;
    }
    if (out.width == 0 && !allocate(out, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)))
        return refuse_memory("GIF", w, h, error);
    std::vector<GifPixelType> line(w);
    // Interlaced frames come in four passes of rows.
    const std::uint32_t starts[] = {0, 4, 2, 1};
    const std::uint32_t steps[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const std::uint32_t step = desc.Interlace ? steps[pass] : 1;
        for (std::uint64_t y = desc.Interlace ? starts[pass] : 0; y < h; y += step) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                return gif_failed(gif->Error, out, error);
            lay_gif_row(line, colours, transparent, desc, y + static_cast<std::uint64_t>(desc.Top), out);
        }
    }
    return true;
}

// Reads the records before the first image; gives the transparent index
// of its graphic control (-1 for none) in transparent. Fails with false and
// error set.
bool read_gif_extensions(GifFileType* gif, int& transparent, const Decoded& out, std::string& error)
{
    transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return gif_failed(gif->Error, out, error);
        if (type == IMAGE_DESC_RECORD_TYPE)
            return true;
        if (type == TERMINATE_RECORD_TYPE) {
            error = "a GIF without a picture in it";
            return false;
        }
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return gif_failed(gif->Error, out, error);
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
            transparent = (block[1] & 1) != 0 ? block[4] : -1;
        while (block != nullptr)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return gif_failed(gif->Error, out, error);
    }
}

// Decodes a GIF's first frame; fails with false and error set, as
// decode_picture().
bool decode_gif(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, std::string& error)
{
    MemoryReader input{bytes.data(), bytes.size(), 0};
    GifReader reader;
    int status = 0;
    reader.gif = DGifOpen(&input, gif_read_memory, &status);
    if (reader.gif == nullptr)
        return gif_failed(status, out, error);
    GifFileType* gif = reader.gif;
    out.format = "GIF";
    out.kind = "palette";
    if (gif->SWidth > 0 && gif->SHeight > 0) {
        const auto w = static_cast<std::uint64_t>(gif->SWidth);
        const auto h = static_cast<std::uint64_t>(gif->SHeight);
        if (!allowed(w, h, limits))
            return refuse_size("GIF", w, h, error);
        if (!allocate(out, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)))
            return refuse_memory("GIF", w, h, error);
    }
    int transparent = -1;
    if (!read_gif_extensions(gif, transparent, out, error))
        return false;
    if (transparent >= 0)
        out.kind += ", with a transparent colour";
    return read_gif_frame(gif, transparent, limits, out, error);
}

// ---- BMP: stb_image, built with its BMP reader only.

// Decodes a BMP; fails with false and error set, as decode_picture().
bool decode_bmp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, std::string& error)
{
    out.format = "BMP";
    BmpInfo info;
    if (!bmp_info(bytes, info)) {
        if (info.unsupported) {
            error = "a " + info.failure +
                    ", which this program does not read; save it uncompressed (in GIMP, "
                    "without Run-Length Encoded) or as PNG";
            return false;
        }
        error = std::string("a broken, truncated or unsupported BMP (") + info.failure +
                "); save it again as an uncompressed BMP or a PNG";
        return false;
    }
    out.kind = info.kind;
    out.full_width = info.width;
    out.full_height = info.height;
    if (!allowed(info.width, info.height, limits))
        return refuse_size("BMP", info.width, info.height, error);
    std::uint8_t* pixels = bmp_decode(bytes, info);
    if (pixels == nullptr && info.out_of_memory)
        return refuse_memory("BMP", info.width, info.height, error);
    if (pixels == nullptr) {
        error = std::string("a broken or truncated BMP (") + info.failure + "); save it again";
        return false;
    }
    out.width = info.width;
    out.height = info.height;
    out.rgba.adopt(pixels, std::size_t{info.width} * info.height * rgba_bytes);
    return true;
}

// ---- The Netpbm formats (PBM, PGM, PPM raw and plain, PAM): libnetpbm.

// libnetpbm's last error message, for the one that ends a reading.
char netpbm_message[200];

// The most samples a pixel may have: grey, grey and alpha, RGB, RGB and alpha.
constexpr int max_netpbm_depth = 4;

// libnetpbm's error messages, kept for the one that ends a reading.
extern "C" void netpbm_failed(const char* message) { keep_message(netpbm_message, message); }

// libnetpbm's other messages are not the user's concern. Cannot fail.
extern "C" void netpbm_said(const char* /*message*/) {}

struct MemoryFile {
    std::FILE* file = nullptr;
    tuple* row = nullptr;
    MemoryFile() = default;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile()
    {
        if (row != nullptr)
            pnm_freepamrow(row);
        if (file != nullptr)
            (void)std::fclose(file); // read from memory: nothing to lose
    }
};

// "PGM" and "raw, maxval 255", for the report.
void netpbm_kind(const pam& p, Decoded& out)
{
    const int type = PAM_FORMAT_TYPE(p.format);
    const bool plain = p.format == PBM_FORMAT || p.format == PGM_FORMAT || p.format == PPM_FORMAT;
    out.format = type == PBM_TYPE ? "PBM" : type == PGM_TYPE ? "PGM" : type == PPM_TYPE ? "PPM" : "PAM";
    out.kind = plain ? "plain" : "raw";
    if (type == PAM_TYPE)
        out.kind = p.tuple_type;
    if (type != PBM_TYPE)
        out.kind += ", maxval " + std::to_string(p.maxval);
}

// A sample of 0 to maxval (not 0) as 0 to 255, rounded. Cannot fail.
std::uint8_t to_8_bits(sample value, sample maxval)
{
    if (value > maxval)
        value = maxval;
    return static_cast<std::uint8_t>((value * 255 + maxval / 2) / maxval);
}

// Reads the Netpbm picture into out; gives the stage it reached, done when
// the picture is whole.
Stage read_netpbm(MemoryFile& input, const DecodeLimits& limits, pam& p, Decoded& out)
{
    std::jmp_buf jump;
    std::jmp_buf* previous = nullptr;
    pm_setjmpbufsave(&jump, &previous);
    if (setjmp(jump)) { // NOLINT(cert-err52-cpp): libnetpbm's way of failing
        pm_setjmpbuf(previous);
        return Stage::header;
    }
    // The size of the structure up to its tuple type, as PAM_STRUCT_SIZE()
    // gives it, without its null pointer.
    pnm_readpaminit(input.file, &p, static_cast<int>(offsetof(pam, tuple_type) + sizeof p.tuple_type));
    netpbm_kind(p, out);
    if (p.maxval == 0 || p.depth < 1) {
        keep_message(netpbm_message, "no samples");
        pm_setjmpbuf(previous);
        return Stage::header;
    }
    if (p.width <= 0 || p.height <= 0 ||
        !allowed(static_cast<std::uint64_t>(p.width), static_cast<std::uint64_t>(p.height), limits)) {
        pm_setjmpbuf(previous);
        return Stage::size;
    }
    const auto w = static_cast<std::uint32_t>(p.width);
    const auto h = static_cast<std::uint32_t>(p.height);
    if (p.depth > max_netpbm_depth) {
        pm_setjmpbuf(previous);
        return Stage::depth;
    }
    if (!allocate(out, w, h)) {
        pm_setjmpbuf(previous);
        return Stage::memory;
    }
    input.row = pnm_allocpamrow(&p);
    // Grey and alpha, RGB and alpha: the alpha is the last plane.
    const bool alpha = p.depth == 2 || p.depth >= 4;
    const bool colour = p.depth >= 3;
    for (std::uint32_t y = 0; y < h; ++y) {
        pnm_readpamrow(&p, input.row);
        std::uint8_t* d = &out.rgba[std::size_t{y} * w * rgba_bytes];
        for (std::uint32_t x = 0; x < w; ++x, d += rgba_bytes) {
            const tuple t = input.row[x];
            d[0] = to_8_bits(t[0], p.maxval);
            d[1] = colour ? to_8_bits(t[1], p.maxval) : d[0];
            d[2] = colour ? to_8_bits(t[2], p.maxval) : d[0];
            d[3] = alpha ? to_8_bits(t[p.depth - 1], p.maxval) : 255;
        }
    }
    pm_setjmpbuf(previous);
    return Stage::done;
}

// Decodes a PBM, PGM, PPM or PAM; fails with false and error set, as
// decode_picture().
bool decode_netpbm(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, std::string& error)
{
    static bool initialised = false;
    if (!initialised) {
        pm_init("bmptable-prepare", 0);
        pm_setusererrormsgfn(netpbm_failed);
        pm_setusermessagefn(netpbm_said);
        initialised = true;
    }
    MemoryFile input;
    input.file = platform::open_bytes(bytes.data(), bytes.size());
    if (input.file == nullptr) {
        error = "not enough memory to read the picture";
        return false;
    }
    pam p{};
    netpbm_message[0] = '\0';
    const Stage stage = read_netpbm(input, limits, p, out);
    const auto w = static_cast<std::uint64_t>(std::max(p.width, 0));
    const auto h = static_cast<std::uint64_t>(std::max(p.height, 0));
    if (stage == Stage::size)
        return refuse_size("Netpbm", w, h, error);
    if (stage == Stage::depth) {
        error = "a PAM picture of " + std::to_string(p.depth) + " samples a pixel, which this program does not read (" +
                "it reads at most " + std::to_string(max_netpbm_depth) + ": grey or RGB, each with alpha)";
        return false;
    }
    if (stage == Stage::memory || (stage == Stage::header && says_memory(netpbm_message)))
        return refuse_memory(out.format.empty() ? "Netpbm" : out.format, w, h, error);
    if (stage == Stage::header) {
        error = std::string("a broken or truncated Netpbm picture (") + netpbm_message + "); convert it again";
        return false;
    }
    return true;
}

// ---- Everything else: named, with what to do.

// Whether bytes hold prefix at at. Cannot fail.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0)
{
    return bytes.size() >= at + prefix.size() && std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

// The text at the start of bytes, lower case, after a byte-order mark and
// white space.
std::string text_start(std::span<const std::uint8_t> bytes)
{
    std::size_t at = starts_with(bytes, "\xef\xbb\xbf") ? 3 : 0;
    while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
        ++at;
    std::string start;
    for (; at < bytes.size() && start.size() < 512; ++at)
        start += static_cast<char>(bytes[at] >= 'A' && bytes[at] <= 'Z' ? bytes[at] + ('a' - 'A') : bytes[at]);
    return start;
}

// The formats known by their first bytes, with what to do about them.
struct Signature {
    std::size_t at;
    std::string_view bytes;
    const char* what;
    bool convert;
};

using namespace std::string_view_literals;

const Signature signatures[] = {
    {0, "II*\0"sv, "a TIFF picture, which this program does not read", true},
    {0, "MM\0*"sv, "a TIFF picture, which this program does not read", true},
    {8, "WEBP"sv, "a WebP picture, which this program does not read", true},
    {4, "ftypavif"sv, "an AVIF picture, which this program does not read", true},
    {4, "ftypavis"sv, "an AVIF picture, which this program does not read", true},
    {4, "ftypheic"sv, "a HEIF picture, which this program does not read", true},
    {4, "ftypheix"sv, "a HEIF picture, which this program does not read", true},
    {4, "ftypmif1"sv, "a HEIF picture, which this program does not read", true},
    {0, "\0\0\0\x0cjP  "sv, "a JPEG 2000 picture, which this program does not read", true},
    {0, "\xff\x4f\xff\x51"sv, "a JPEG 2000 picture, which this program does not read", true},
    {0, "\xff\x0a"sv, "a JPEG XL picture, which this program does not read", true},
    {0, "\0\0\0\x0cJXL "sv, "a JPEG XL picture, which this program does not read", true},
    {0, "8BPS"sv, "a Photoshop document; export it as PNG from the program that made it", false},
    {0, "gimp xcf"sv, "a GIMP document; export it as PNG with File > Export As", false},
    {0, "%PDF"sv, "a PDF document, not a picture; export the page as PNG", false},
    {0, "\0\0\1\0"sv, "a Windows icon, which this program does not read", true},
    {0, "\0\0\2\0"sv, "a Windows cursor, which this program does not read", true},
    {0, "BA"sv, "an OS/2 bitmap array, which this program does not read", true},
    {0, "qoif"sv, "a QOI picture, which this program does not read", true},
    {0, "PF"sv, "a PFM (floating-point) picture, which this program does not read", true},
    {0, "Pf"sv, "a PFM (floating-point) picture, which this program does not read", true},
    {0, "\x1f\x8b"sv, "a gzip-compressed file; uncompress it first (gunzip)", false},
    {0, "PK\x03\x04"sv, "a ZIP archive, not a picture; unpack it first", false},
};

// What a file no decoder takes is, and what to do. Cannot fail.
std::string other_file(std::span<const std::uint8_t> bytes)
{
    const std::string convert = "; convert it to PNG first (for example: convert PICTURE picture.png)";
    if (bytes.empty())
        return "an empty file, not a picture";
    for (const Signature& sig : signatures)
        if (starts_with(bytes, sig.bytes, sig.at))
            return sig.what + (sig.convert ? convert : "");
    const std::string text = text_start(bytes);
    if (text.starts_with("<!doctype html") || text.find("<html") != std::string::npos)
        return "an HTML page, not a picture (a download may have saved the page instead of the picture)";
    if (text.starts_with("<svg") || (text.starts_with("<?xml") && text.find("<svg") != std::string::npos))
        return "an SVG drawing, which this program does not read; export it as PNG (for example: rsvg-convert "
               "PICTURE -o picture.png)";
    return "not a picture this program reads (it reads PNG, JPEG, GIF, BMP, PBM, PGM, PPM and PAM)" + convert;
}

} // namespace

std::string memory_message(std::string_view format, std::uint64_t width, std::uint64_t height)
{
    const std::string what = format.empty() ? "the picture" : "a " + std::string(format) + " picture";
    const std::string size = width == 0 || height == 0 ? "" : " of " + dimensions(width, height) + " pixels,";
    return what + size + " and memory ran out reading it; scale it down first";
}

bool decode_picture(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, std::string& error)
{
    out = Decoded{};
    bool decoded = false;
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n"))
        decoded = decode_png(bytes, limits, out, error);
    else if (starts_with(bytes, "\xff\xd8\xff"))
        decoded = decode_jpeg(bytes, limits, out, error);
    else if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a"))
        decoded = decode_gif(bytes, limits, out, error);
    else if (starts_with(bytes, "BM"))
        decoded = decode_bmp(bytes, limits, out, error);
    else if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7')
        decoded = decode_netpbm(bytes, limits, out, error);
    else
        error = other_file(bytes);
    if (!decoded)
        out.rgba = Pixels();
    return decoded;
}

} // namespace prepare

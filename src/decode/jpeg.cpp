#include "decode/formats.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "decode/loaded_library.h"

// JPEG by libjpeg-turbo, reduced by 1/2, 1/4 or 1/8 at decoding when
// the picture is scaled down anyway, turned upright by its EXIF orientation.
// libjpeg is loaded only when a JPEG is read (loaded_library.h).
//
// The library reports errors by jumping back to where it was called (setjmp
// and longjmp: it is a C library). The functions that call setjmp keep every
// object they own outside themselves, in the caller's frame, so that a jump
// skips no destructor.

namespace prepare {

namespace {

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

// libjpeg and the functions of it that the reading calls.
struct Libjpeg {
    LoadedLibrary jpeg;
    decltype(&::jpeg_std_error) jpeg_std_error = nullptr;
    decltype(&::jpeg_CreateDecompress) jpeg_CreateDecompress = nullptr;
    decltype(&::jpeg_destroy_decompress) jpeg_destroy_decompress = nullptr;
    decltype(&::jpeg_resync_to_restart) jpeg_resync_to_restart = nullptr;
    decltype(&::jpeg_set_marker_processor) jpeg_set_marker_processor = nullptr;
    decltype(&::jpeg_read_header) jpeg_read_header = nullptr;
    decltype(&::jpeg_start_decompress) jpeg_start_decompress = nullptr;
    decltype(&::jpeg_read_scanlines) jpeg_read_scanlines = nullptr;
    decltype(&::jpeg_finish_decompress) jpeg_finish_decompress = nullptr;

    // Loads libjpeg and finds the functions; fails with false and what is
    // missing in error.
    bool load(LibraryMissing& error)
    {
        return jpeg.load("libjpeg.so.62", "libjpeg62-turbo", error) &&
               BMPTABLE_LIBRARY_FUNCTION(jpeg, jpeg_std_error, error) &&
               BMPTABLE_LIBRARY_FUNCTION(jpeg, jpeg_CreateDecompress, error) &&
               BMPTABLE_LIBRARY_FUNCTION(jpeg, jpeg_destroy_decompress, error) &&
               BMPTABLE_LIBRARY_FUNCTION(jpeg, jpeg_resync_to_restart, error) &&
               BMPTABLE_LIBRARY_FUNCTION(jpeg, jpeg_set_marker_processor, error) &&
               BMPTABLE_LIBRARY_FUNCTION(jpeg, jpeg_read_header, error) &&
               BMPTABLE_LIBRARY_FUNCTION(jpeg, jpeg_start_decompress, error) &&
               BMPTABLE_LIBRARY_FUNCTION(jpeg, jpeg_read_scanlines, error) &&
               BMPTABLE_LIBRARY_FUNCTION(jpeg, jpeg_finish_decompress, error);
    }
};

// The bytes of a JPEG are read through a buffer of this size, in which an
// APP1 marker (at most 65,533 bytes) fits whole.
constexpr std::size_t jpeg_buffer_size = std::size_t{1} << 16;

struct JpegReader {
    const Libjpeg& l;
    jpeg_decompress_struct cinfo{};
    JpegFailure failure{};
    jpeg_progress_mgr progress{};
    jpeg_source_mgr source{};
    ByteSource* bytes;
    std::vector<std::uint8_t> buffer;
    // The EXIF orientation (1 to 8), 0 until an EXIF block is seen.
    int orientation = 0;
    bool created = false;
    JpegReader(const Libjpeg& library, ByteSource& bytes) : l(library), bytes(&bytes), buffer(jpeg_buffer_size) {}
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;
    ~JpegReader()
    {
        if (created)
            l.jpeg_destroy_decompress(&cinfo);
    }
};

// libjpeg's source: starts with nothing in the buffer. Cannot fail.
extern "C" void jpeg_start_source(j_decompress_ptr /*cinfo*/) {}

// libjpeg's source: nothing to release. Cannot fail.
extern "C" void jpeg_end_source(j_decompress_ptr /*cinfo*/) {}

// Fills the buffer after the bytes it still holds, keeping them, until it
// holds at least count of them or the JPEG ends. Cannot fail.
void jpeg_gather(j_decompress_ptr cinfo, std::size_t count)
{
    auto* reader = static_cast<JpegReader*>(cinfo->client_data);
    jpeg_source_mgr* source = cinfo->src;
    std::uint8_t* buffer = reader->buffer.data();
    std::size_t held = source->bytes_in_buffer;
    if (held >= count)
        return;
    if (held > 0)
        std::memmove(buffer, source->next_input_byte, held);
    held += reader->bytes->read(buffer + held, reader->buffer.size() - held);
    source->next_input_byte = buffer;
    source->bytes_in_buffer = held;
}

// libjpeg's source: refills the empty buffer; at the end of the JPEG warns
// as libjpeg's own sources do (a warning that stops the reading) and gives
// an end marker.
extern "C" boolean jpeg_fill_source(j_decompress_ptr cinfo)
{
    auto* reader = static_cast<JpegReader*>(cinfo->client_data);
    jpeg_source_mgr* source = cinfo->src;
    source->bytes_in_buffer = 0;
    jpeg_gather(cinfo, 1);
    if (source->bytes_in_buffer == 0) {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        reader->buffer[0] = 0xFF;
        reader->buffer[1] = JPEG_EOI;
        source->next_input_byte = reader->buffer.data();
        source->bytes_in_buffer = 2;
    }
    return TRUE;
}

// libjpeg's source: skips count bytes, refilling the buffer as it goes;
// fails as jpeg_fill_source() at the end of the JPEG.
extern "C" void jpeg_skip_source(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* source = cinfo->src;
    if (count <= 0)
        return;
    while (static_cast<std::size_t>(count) > source->bytes_in_buffer) {
        count -= static_cast<long>(source->bytes_in_buffer);
        (void)jpeg_fill_source(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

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
    jpeg_gather(cinfo, size);
    const jpeg_source_mgr* source = cinfo->src;
    if (reader->orientation == 0 && size >= 14 && source->bytes_in_buffer >= size &&
        std::memcmp(source->next_input_byte, "Exif\0\0", 6) == 0)
        reader->orientation = tiff_orientation(source->next_input_byte + 6, size - 6);
    if (size > 0)
        (*cinfo->src->skip_input_data)(cinfo, static_cast<long>(size));
    return TRUE;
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

// Turns a row of w CMYK pixels into RGBA at line, as browsers show it:
// Adobe's files (inverted) store the inks inverted. Cannot fail.
void cmyk_to_rgba(const std::uint8_t* row, std::uint32_t w, bool inverted, std::uint8_t* line)
{
    for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint8_t* s = &row[std::size_t{x} * 4];
        std::uint8_t* d = line + std::size_t{x} * rgba_bytes;
        for (int c = 0; c < 3; ++c)
            d[c] = cmyk_channel(s[c], s[3], inverted);
        d[3] = 255;
    }
}

// Reads the JPEG into out, with row for a CMYK row; or, when sink takes its
// rows, into sink row by row through line. Gives the stage it reached, done
// when the picture is whole.
Stage read_jpeg(JpegReader& reader, const DecodeLimits& limits, RowSink* sink, Decoded& out,
                std::vector<std::uint8_t>& row, std::vector<std::uint8_t>& line)
{
    const Libjpeg& l = reader.l;
    jpeg_decompress_struct& cinfo = reader.cinfo;
    cinfo.err = l.jpeg_std_error(&reader.failure.manager);
    reader.failure.manager.error_exit = jpeg_failed;
    reader.failure.manager.emit_message = jpeg_warned;
    if (setjmp(reader.failure.jump)) // NOLINT(cert-err52-cpp): libjpeg's way of failing
        return Stage::header;
    l.jpeg_CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
    reader.created = true;
    cinfo.client_data = &reader;
    cinfo.mem->max_memory_to_use = max_jpeg_memory;
    reader.progress.progress_monitor = jpeg_progressed;
    cinfo.progress = &reader.progress;
    reader.source.init_source = jpeg_start_source;
    reader.source.fill_input_buffer = jpeg_fill_source;
    reader.source.skip_input_data = jpeg_skip_source;
    reader.source.resync_to_restart = l.jpeg_resync_to_restart;
    reader.source.term_source = jpeg_end_source;
    cinfo.src = &reader.source;
    l.jpeg_set_marker_processor(&cinfo, JPEG_APP0 + 1, jpeg_read_app1);
    l.jpeg_read_header(&cinfo, TRUE);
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
    l.jpeg_start_decompress(&cinfo);
    const std::uint32_t w = cinfo.output_width;
    const std::uint32_t h = cinfo.output_height;
    const Dimensions full{out.full_width, out.full_height};
    const int orientation = std::max(1, reader.orientation);
    const bool streams = sink != nullptr && sink->wants_rows(w, h, orientation);
    if (cmyk)
        row.resize(std::size_t{w} * 4);
    if (streams) {
        out.width = w;
        out.height = h;
        line.resize(std::size_t{w} * rgba_bytes);
    } else if (!allocate(out, w, h)) {
        return Stage::memory;
    }
    out.full_width = full.width;
    out.full_height = full.height;
    out.reduced_by = static_cast<int>(cinfo.scale_denom);
    while (cinfo.output_scanline < h) {
        const std::uint32_t y = cinfo.output_scanline;
        std::uint8_t* rgba = streams ? line.data() : &out.rgba[std::size_t{y} * w * rgba_bytes];
        JSAMPROW target = cmyk ? row.data() : rgba;
        l.jpeg_read_scanlines(&cinfo, &target, 1);
        if (cmyk)
            cmyk_to_rgba(row.data(), w, cinfo.saw_Adobe_marker != 0, rgba);
        if (streams)
            sink->take_row(y, rgba);
    }
    l.jpeg_finish_decompress(&cinfo);
    if (streams) {
        upright_size(out, orientation);
        return Stage::done;
    }
    return turn_upright(out, orientation) ? Stage::done : Stage::memory;
}

} // namespace

bool decode_jpeg(ByteSource& source, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure, RowSink* sink)
{
    Libjpeg l;
    LibraryMissing missing;
    if (!l.load(missing))
        return refuse_missing(failure, missing, "JPEG");
    JpegReader reader(l, source);
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> line;
    const Stage stage = read_jpeg(reader, limits, sink, out, row, line);
    const jpeg_decompress_struct& cinfo = reader.cinfo;
    if (stage == Stage::done)
        return true;
    if (stage == Stage::size)
        return refuse_size(failure, "JPEG", {cinfo.image_width, cinfo.image_height});
    DecodeError error = DecodeError::out_of_memory;
    if (stage != Stage::memory) {
        switch (reader.failure.trouble) {
        case JpegTrouble::memory:
            if (reader.failure.manager.msg_code == JERR_NO_BACKING_STORE)
                error = DecodeError::jpeg_needs_memory;
            break;
        case JpegTrouble::precision:
            error = DecodeError::jpeg_precision;
            failure.number = cinfo.data_precision;
            break;
        case JpegTrouble::scans: error = DecodeError::jpeg_scans; break;
        case JpegTrouble::broken:
            error = DecodeError::broken;
            failure.detail = reader.failure.message;
            break;
        }
    }
    return fail(failure, error, "JPEG", {cinfo.image_width, cinfo.image_height});
}
} // namespace prepare

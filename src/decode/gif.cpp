#include "decode/formats.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>

#include "decode/loaded_library.h"

// GIF by giflib: a frame as the animation shows it on the logical screen,
// the frames before it laid down and disposed of as their graphic controls
// say, the rest of the screen transparent, the transparent index of each
// frame's graphic control. giflib is loaded only when a GIF is read
// (loaded_library.h).

namespace prepare {

namespace {

// Hands giflib up to count bytes; gives fewer at the end of the file.
extern "C" int gif_read_memory(GifFileType* gif, GifByteType* destination, int count)
{
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t n = std::min(static_cast<std::size_t>(count), reader->size - reader->at);
    std::memcpy(destination, reader->data + reader->at, n);
    reader->at += n;
    return static_cast<int>(n);
}

// giflib and the functions of it that the reading calls.
struct Giflib {
    LoadedLibrary gif;
    decltype(&::DGifOpen) DGifOpen = nullptr;
    decltype(&::DGifCloseFile) DGifCloseFile = nullptr;
    decltype(&::GifErrorString) GifErrorString = nullptr;
    decltype(&::DGifGetRecordType) DGifGetRecordType = nullptr;
    decltype(&::DGifGetImageDesc) DGifGetImageDesc = nullptr;
    decltype(&::DGifGetLine) DGifGetLine = nullptr;
    decltype(&::DGifGetExtension) DGifGetExtension = nullptr;
    decltype(&::DGifGetExtensionNext) DGifGetExtensionNext = nullptr;

    // Loads giflib and finds the functions; fails with false and what is
    // missing in error.
    bool load(LibraryMissing& error)
    {
        return gif.load("libgif.so.7", "libgif7", error) && BMPTABLE_LIBRARY_FUNCTION(gif, DGifOpen, error) &&
               BMPTABLE_LIBRARY_FUNCTION(gif, DGifCloseFile, error) &&
               BMPTABLE_LIBRARY_FUNCTION(gif, GifErrorString, error) &&
               BMPTABLE_LIBRARY_FUNCTION(gif, DGifGetRecordType, error) &&
               BMPTABLE_LIBRARY_FUNCTION(gif, DGifGetImageDesc, error) &&
               BMPTABLE_LIBRARY_FUNCTION(gif, DGifGetLine, error) &&
               BMPTABLE_LIBRARY_FUNCTION(gif, DGifGetExtension, error) &&
               BMPTABLE_LIBRARY_FUNCTION(gif, DGifGetExtensionNext, error);
    }
};

// The open GIF, closed however the reading ends, before the library that
// opened it.
struct GifReader {
    const Giflib& l;
    GifFileType* gif = nullptr;
    explicit GifReader(const Giflib& library) : l(library) {}
    GifReader(const GifReader&) = delete;
    GifReader& operator=(const GifReader&) = delete;
    ~GifReader()
    {
        int status = 0;
        if (gif != nullptr)
            l.DGifCloseFile(gif, &status);
    }
};

// Sets failure from giflib's error code, for a GIF of the size in out;
// gives false.
bool gif_failed(const Giflib& l, int code, const Decoded& out, DecodeFailure& failure)
{
    if (code == D_GIF_ERR_NOT_ENOUGH_MEM)
        return fail(failure, DecodeError::out_of_memory, "GIF", {out.full_width, out.full_height});
    const char* reason = l.GifErrorString(code);
    failure.detail = reason != nullptr ? reason : "unknown error";
    return fail(failure, DecodeError::broken, "GIF");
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

// How a frame of an animation leaves the screen for the next: its graphic
// control's transparent index (-1 for none) and disposal method.
struct GifControl {
    int transparent = -1;
    int disposal = 0;
};

// GIF's disposal methods that change the screen after a frame.
constexpr int gif_restore_background = 2;
constexpr int gif_restore_previous = 3;

// Reads the image whose descriptor comes next; lays it onto the screen out
// holds with draw, else reads past it. Fails with false and failure set.
bool read_gif_frame(const GifReader& reader, int transparent, bool draw, const DecodeLimits& limits, Decoded& out,
                    DecodeFailure& failure)
{
    const Giflib& l = reader.l;
    GifFileType* gif = reader.gif;
    if (l.DGifGetImageDesc(gif) == GIF_ERROR)
        return gif_failed(l, gif->Error, out, failure);
    const GifImageDesc& desc = gif->Image;
    const auto w = static_cast<std::uint64_t>(std::max(desc.Width, 0));
    const auto h = static_cast<std::uint64_t>(std::max(desc.Height, 0));
    if (!allowed(w, h, limits))
        return refuse_size(failure, "GIF frame", {w, h});
    const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colours == nullptr || colours->Colors == nullptr)
        return fail(failure, DecodeError::gif_no_colours, "GIF");
    if (draw && out.width == 0 && !allocate(out, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)))
        return fail(failure, DecodeError::out_of_memory, "GIF", {w, h});
    std::vector<GifPixelType> line(w);
    // Interlaced frames come in four passes of rows.
    const std::uint32_t starts[] = {0, 4, 2, 1};
    const std::uint32_t steps[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const std::uint32_t step = desc.Interlace ? steps[pass] : 1;
        for (std::uint64_t y = desc.Interlace ? starts[pass] : 0; y < h; y += step) {
            if (l.DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                return gif_failed(l, gif->Error, out, failure);
            if (draw)
                lay_gif_row(line, colours, transparent, desc, y + static_cast<std::uint64_t>(desc.Top), out);
        }
    }
    return true;
}

// Reads an extension record, taking a graphic control into control. Fails
// with false and failure set.
bool read_gif_extension(const GifReader& reader, GifControl& control, const Decoded& out, DecodeFailure& failure)
{
    const Giflib& l = reader.l;
    GifFileType* gif = reader.gif;
    int code = 0;
    GifByteType* block = nullptr;
    if (l.DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return gif_failed(l, gif->Error, out, failure);
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        control.transparent = (block[1] & 1) != 0 ? block[4] : -1;
        control.disposal = (block[1] >> 2) & 7;
    }
    while (block != nullptr)
        if (l.DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return gif_failed(l, gif->Error, out, failure);
    return true;
}

// Clears the rectangle of the screen that the last frame covered to
// transparent, as a frame disposed of to the background leaves it. Cannot
// fail.
void clear_gif_rectangle(const GifImageDesc& desc, Decoded& out)
{
    const auto left = static_cast<std::uint64_t>(std::max(desc.Left, 0));
    const auto top = static_cast<std::uint64_t>(std::max(desc.Top, 0));
    const std::uint64_t right =
        std::min<std::uint64_t>(out.width, left + static_cast<std::uint64_t>(std::max(desc.Width, 0)));
    const std::uint64_t bottom =
        std::min<std::uint64_t>(out.height, top + static_cast<std::uint64_t>(std::max(desc.Height, 0)));
    for (std::uint64_t y = top; y < bottom; ++y)
        for (std::uint64_t x = left; x < right; ++x)
            std::fill_n(&out.rgba[(y * out.width + x) * rgba_bytes], rgba_bytes, std::uint8_t{0});
}

// Gives out the logical screen, when the GIF names its size. Fails with
// false and failure set.
bool open_gif_screen(const GifFileType* gif, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure)
{
    if (gif->SWidth <= 0 || gif->SHeight <= 0)
        return true;
    const auto w = static_cast<std::uint64_t>(gif->SWidth);
    const auto h = static_cast<std::uint64_t>(gif->SHeight);
    if (!allowed(w, h, limits))
        return refuse_size(failure, "GIF", {w, h});
    if (!allocate(out, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)))
        return fail(failure, DecodeError::out_of_memory, "GIF", {w, h});
    return true;
}

// The animation as it is read: the frames so far, the graphic control for
// the next and that of the last, what the last covered, and the screen
// before the last frame, for one disposed of to the previous.
struct GifAnimation {
    std::uint32_t frames = 0;
    GifControl control;
    GifControl last;
    GifImageDesc last_desc{};
    bool transparent_colour = false;
    Pixels before;
};

// Disposes of the last frame as its control says and, when the next is
// disposed of to the previous, keeps the screen; only for a frame that is
// drawn. Fails with false and failure set.
bool dispose_gif_frames(GifAnimation& a, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure)
{
    if (a.frames > 0 && a.last.disposal == gif_restore_background)
        clear_gif_rectangle(a.last_desc, out);
    if (a.frames > 0 && a.last.disposal == gif_restore_previous && a.before.size() == out.rgba.size())
        std::copy_n(a.before.data(), a.before.size(), out.rgba.data());
    if (a.control.disposal != gif_restore_previous || a.frames >= limits.frame || out.rgba.size() == 0)
        return true;
    if (!a.before.allocate(out.rgba.size()))
        return fail(failure, DecodeError::out_of_memory, "GIF", {out.width, out.height});
    std::copy_n(out.rgba.data(), out.rgba.size(), a.before.data());
    return true;
}

// Reads the frame whose descriptor comes next, laid onto the screen up to
// the frame asked for. Fails with false and failure set.
bool read_gif_image(const GifReader& reader, GifAnimation& a, const DecodeLimits& limits, Decoded& out,
                    DecodeFailure& failure)
{
    const bool draw = a.frames <= limits.frame;
    if (draw && !dispose_gif_frames(a, limits, out, failure))
        return false;
    if (draw && a.frames == limits.frame)
        a.transparent_colour = a.control.transparent >= 0;
    if (!read_gif_frame(reader, a.control.transparent, draw, limits, out, failure))
        return false;
    a.last = a.control;
    a.last_desc = reader.gif->Image;
    a.control = GifControl{};
    ++a.frames;
    return true;
}

// Reads the records up to the GIF's end into a. Fails with false and
// failure set.
bool read_gif_records(const GifReader& reader, GifAnimation& a, const DecodeLimits& limits, Decoded& out,
                      DecodeFailure& failure)
{
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (reader.l.DGifGetRecordType(reader.gif, &type) == GIF_ERROR)
            return gif_failed(reader.l, reader.gif->Error, out, failure);
        if (type == TERMINATE_RECORD_TYPE)
            return true;
        if (type == EXTENSION_RECORD_TYPE && !read_gif_extension(reader, a.control, out, failure))
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE && !read_gif_image(reader, a, limits, out, failure))
            return false;
    }
}

} // namespace

bool decode_gif(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure)
{
    Giflib l;
    LibraryMissing missing;
    if (!l.load(missing))
        return refuse_missing(failure, missing, "GIF");
    MemoryReader input{bytes.data(), bytes.size(), 0};
    GifReader reader(l);
    int status = 0;
    reader.gif = l.DGifOpen(&input, gif_read_memory, &status);
    if (reader.gif == nullptr)
        return gif_failed(l, status, out, failure);
    out.format = "GIF";
    out.kind = "palette";
    if (!open_gif_screen(reader.gif, limits, out, failure))
        return false;
    GifAnimation animation;
    if (!read_gif_records(reader, animation, limits, out, failure))
        return false;
    if (animation.frames == 0)
        return fail(failure, DecodeError::gif_no_picture, "GIF");
    out.frames = animation.frames;
    if (animation.transparent_colour)
        out.kind += ", with a transparent colour";
    return true;
}

} // namespace prepare

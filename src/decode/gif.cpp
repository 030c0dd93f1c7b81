#include "decode/formats.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gif_lib.h>

// GIF by giflib, the first frame on the logical screen, the rest of the
// screen transparent, the transparent index of its graphic control.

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

// Sets failure from giflib's error code, for a GIF of the size in out;
// gives false.
bool gif_failed(int code, const Decoded& out, DecodeFailure& failure)
{
    if (code == D_GIF_ERR_NOT_ENOUGH_MEM)
        return fail(failure, DecodeError::out_of_memory, "GIF", {out.full_width, out.full_height});
    const char* reason = GifErrorString(code);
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

// The first image's pixels onto the screen out holds.
bool read_gif_frame(GifFileType* gif, int transparent, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure)
{
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return gif_failed(gif->Error, out, failure);
    const GifImageDesc& desc = gif->Image;
    const auto w = static_cast<std::uint64_t>(std::max(desc.Width, 0));
    const auto h = static_cast<std::uint64_t>(std::max(desc.Height, 0));
    if (!allowed(w, h, limits))
        return refuse_size(failure, "GIF frame", {w, h});
    const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colours == nullptr || colours->Colors == nullptr)
        return fail(failure, DecodeError::gif_no_colours, "GIF");
    if (out.width == 0 && !allocate(out, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)))
        return fail(failure, DecodeError::out_of_memory, "GIF", {w, h});
    std::vector<GifPixelType> line(w);
    // Interlaced frames come in four passes of rows.
    const std::uint32_t starts[] = {0, 4, 2, 1};
    const std::uint32_t steps[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const std::uint32_t step = desc.Interlace ? steps[pass] : 1;
        for (std::uint64_t y = desc.Interlace ? starts[pass] : 0; y < h; y += step) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR)
                return gif_failed(gif->Error, out, failure);
            lay_gif_row(line, colours, transparent, desc, y + static_cast<std::uint64_t>(desc.Top), out);
        }
    }
    return true;
}

// Reads the records before the first image; gives the transparent index
// of its graphic control (-1 for none) in transparent. Fails with false and
// error set.
bool read_gif_extensions(GifFileType* gif, int& transparent, const Decoded& out, DecodeFailure& failure)
{
    transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return gif_failed(gif->Error, out, failure);
        if (type == IMAGE_DESC_RECORD_TYPE)
            return true;
        if (type == TERMINATE_RECORD_TYPE)
            return fail(failure, DecodeError::gif_no_picture, "GIF");
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
            return gif_failed(gif->Error, out, failure);
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
            transparent = (block[1] & 1) != 0 ? block[4] : -1;
        while (block != nullptr)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return gif_failed(gif->Error, out, failure);
    }
}

} // namespace

bool decode_gif(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure)
{
    MemoryReader input{bytes.data(), bytes.size(), 0};
    GifReader reader;
    int status = 0;
    reader.gif = DGifOpen(&input, gif_read_memory, &status);
    if (reader.gif == nullptr)
        return gif_failed(status, out, failure);
    GifFileType* gif = reader.gif;
    out.format = "GIF";
    out.kind = "palette";
    if (gif->SWidth > 0 && gif->SHeight > 0) {
        const auto w = static_cast<std::uint64_t>(gif->SWidth);
        const auto h = static_cast<std::uint64_t>(gif->SHeight);
        if (!allowed(w, h, limits))
            return refuse_size(failure, "GIF", {w, h});
        if (!allocate(out, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)))
            return fail(failure, DecodeError::out_of_memory, "GIF", {w, h});
    }
    int transparent = -1;
    if (!read_gif_extensions(gif, transparent, out, failure))
        return false;
    if (transparent >= 0)
        out.kind += ", with a transparent colour";
    return read_gif_frame(gif, transparent, limits, out, failure);
}

} // namespace prepare

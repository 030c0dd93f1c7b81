// BMP by stb_image, built here with its BMP reader alone.
#include "decode/formats.h"

#include "bitmap/layout.h"

#include <string>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

// Only the BMP reader, from memory; the caller checks the dimensions.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// The pixels are handed on, to be freed by free().
#define STBI_MALLOC(size) std::malloc(size)
#define STBI_REALLOC(data, size) std::realloc(data, size)
#define STBI_FREE(data) std::free(data)
#include <stb_image.h>

namespace prepare {

namespace {

struct BmpInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // For the report: "1 bit, V5 header, top-down".
    std::string kind;
    // Why reading failed, in stb_image's words, or the kind not read.
    std::string failure;
    // A kind of BMP that is not read at all (compressed ones).
    bool unsupported = false;
    // Decoding failed for want of memory.
    bool out_of_memory = false;
};

// The 16-bit value at at, 0 past the end. Cannot fail.
unsigned le16(std::span<const std::uint8_t> b, std::size_t at)
{
    return b.size() >= at + 2 ? static_cast<unsigned>(b[at] | b[at + 1] << 8) : 0u;
}

// The 32-bit value at at, 0 past the end. Cannot fail.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at)
{
    return b.size() >= at + 4 ? std::uint32_t{le16(b, at)} | std::uint32_t{le16(b, at + 2)} << 16 : 0u;
}

// The header's own account of the file, for the report. Cannot fail.
std::string bmp_kind(std::span<const std::uint8_t> b)
{
    const std::uint32_t header = le32(b, bitmap_field::info_size);
    const bool os2 = header == core_header_size;
    const unsigned bits = os2 ? le16(b, bitmap_field::core_bit_count) : le16(b, bitmap_field::bit_count);
    std::string kind = std::to_string(bits) + (bits == 1 ? " bit" : " bits");
    switch (header) {
    case 12: kind += ", OS/2 header"; break;
    case 40: break;
    case 108: kind += ", V4 header"; break;
    case 124: kind += ", V5 header"; break;
    default: kind += ", " + std::to_string(header) + "-byte header"; break;
    }
    if (!os2 && le32(b, bitmap_field::compression) == bit_fields)
        kind += ", bit fields";
    if (!os2 && (le32(b, bitmap_field::height) & 0x80000000u) != 0)
        kind += ", top-down";
    return kind;
}

// stb_image reads past the end of a file as zero bytes; a file too short
// for the pixel rows its header declares is refused here instead. Cannot
// fail.
bool rows_fit(std::span<const std::uint8_t> b, const BmpInfo& info)
{
    const std::uint32_t width = info.width;
    const std::uint32_t height = info.height;
    const std::uint32_t header = le32(b, bitmap_field::info_size);
    const bool os2 = header == core_header_size;
    const unsigned bits = os2 ? le16(b, bitmap_field::core_bit_count) : le16(b, bitmap_field::bit_count);
    const std::uint32_t compression = os2 ? 0 : le32(b, bitmap_field::compression);
    // Run-length and embedded compressions have no fixed length.
    if (compression != 0 && compression != bit_fields && compression != alpha_bit_fields)
        return true;
    const std::uint64_t row = (std::uint64_t{width} * bits + 31) / 32 * 4;
    return std::uint64_t{le32(b, bitmap_field::data_offset)} + row * height <= b.size();
}

// The length as stb_image takes it, cut at INT_MAX. Cannot fail.
int length_of(std::span<const std::uint8_t> bytes)
{
    return bytes.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes.size());
}

// Reads the dimensions and kind of the BMP in bytes without decoding it;
// fails with false and info.failure set when stb_image does not take it.
bool bmp_info(std::span<const std::uint8_t> bytes, BmpInfo& info)
{
    int w = 0;
    int h = 0;
    int channels = 0;
    info.kind = bmp_kind(bytes);
    const std::uint32_t compression =
        le32(bytes, bitmap_field::info_size) == core_header_size ? 0 : le32(bytes, bitmap_field::compression);
    if (compression == 1 || compression == 2) {
        info.failure = "run-length compressed BMP";
        info.unsupported = true;
        return false;
    }
    if (compression == 4 || compression == 5) {
        info.failure = compression == 4 ? "BMP holding a JPEG" : "BMP holding a PNG";
        info.unsupported = true;
        return false;
    }
    if (stbi_info_from_memory(bytes.data(), length_of(bytes), &w, &h, &channels) == 0) {
        const char* reason = stbi_failure_reason();
        info.failure = reason != nullptr ? reason : "not a BMP stb_image takes";
        return false;
    }
    // A top-down bitmap's height is negative; a width never is.
    if (w < 0 || h == std::numeric_limits<int>::min()) {
        info.failure = "its header gives a width of " + std::to_string(w) + " and a height of " + std::to_string(h);
        return false;
    }
    info.width = static_cast<std::uint32_t>(w);
    info.height = static_cast<std::uint32_t>(h < 0 ? -h : h);
    return true;
}

// Decodes the BMP into info.width x info.height pixels of 4 bytes, RGBA,
// given by malloc() for the caller to free(); fails with nullptr and
// info.failure or info.out_of_memory set, also when the file is too short
// for the rows its header declares.
std::uint8_t* bmp_decode(std::span<const std::uint8_t> bytes, BmpInfo& info)
{
    if (!rows_fit(bytes, info)) {
        info.failure = "the file ends before its pixel rows do";
        return nullptr;
    }
    int w = 0;
    int h = 0;
    int channels = 0;
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length_of(bytes), &w, &h, &channels, 4);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        info.out_of_memory = reason != nullptr && std::strcmp(reason, "outofmem") == 0;
        info.failure = reason != nullptr ? reason : "not a BMP stb_image takes";
        return nullptr;
    }
    if (static_cast<std::uint32_t>(w) != info.width || static_cast<std::uint32_t>(h) != info.height) {
        info.failure = "its size changed between two readings";
        stbi_image_free(pixels);
        return nullptr;
    }
    return pixels;
}

} // namespace

bool decode_bmp(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure)
{
    out.format = "BMP";
    BmpInfo info;
    if (!bmp_info(bytes, info)) {
        failure.detail = info.failure;
        return fail(failure, info.unsupported ? DecodeError::bmp_compression : DecodeError::bmp_not_taken, "BMP");
    }
    out.kind = info.kind;
    out.full_width = info.width;
    out.full_height = info.height;
    if (!allowed(info.width, info.height, limits))
        return refuse_size(failure, "BMP", {info.width, info.height});
    std::uint8_t* pixels = bmp_decode(bytes, info);
    if (pixels == nullptr && info.out_of_memory)
        return fail(failure, DecodeError::out_of_memory, "BMP", {info.width, info.height});
    if (pixels == nullptr) {
        failure.detail = info.failure;
        return fail(failure, DecodeError::broken, "BMP");
    }
    out.width = info.width;
    out.height = info.height;
    out.rgba.adopt(pixels, std::size_t{info.width} * info.height * rgba_bytes);
    return true;
}

} // namespace prepare

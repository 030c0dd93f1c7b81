// What a file is, told by its first bytes: the one test that the decoders,
// --check and the web page (through the preparation module) all make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace prepare {

// The numbers are the page's too (web/facts.js): only add at the end.
enum class FileType : int {
    unknown,
    empty,
    bmp,
    png,
    jpeg,
    gif,
    netpbm,
    pfm,
    tiff,
    webp,
    avif,
    heif,
    jpeg2000,
    jpeg_xl,
    photoshop,
    gimp,
    pdf,
    icon,
    cursor,
    os2_array,
    qoi,
    gzip,
    zip,
    html,
    svg,
    xpm,
};
inline constexpr int file_type_count = static_cast<int>(FileType::xpm) + 1;

// The first bytes of a file that tell its type.
inline constexpr std::size_t file_type_bytes = 512;

// The type of the file that starts with bytes (its first file_type_bytes are
// enough). Cannot fail.
FileType file_type(std::span<const std::uint8_t> bytes);

// "a TIFF picture", "an HTML page"; "" for unknown. Cannot fail.
std::string_view file_type_name(FileType type);

} // namespace prepare

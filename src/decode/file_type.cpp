#include "decode/file_type.h"

#include <array>
#include <cstddef>
#include <cstring>

namespace prepare {

namespace {

using namespace std::string_view_literals;

// The formats known by a signature at a fixed place.
struct Signature {
    std::size_t at;
    std::string_view bytes;
    FileType type;
};

constexpr std::array signatures = {
    Signature{0, "BM"sv, FileType::bmp},
    Signature{0, "\x89PNG\r\n\x1a\n"sv, FileType::png},
    Signature{0, "\xff\xd8\xff"sv, FileType::jpeg},
    Signature{0, "GIF87a"sv, FileType::gif},
    Signature{0, "GIF89a"sv, FileType::gif},
    Signature{0, "II*\0"sv, FileType::tiff},
    Signature{0, "MM\0*"sv, FileType::tiff},
    Signature{4, "ftypavif"sv, FileType::avif},
    Signature{4, "ftypavis"sv, FileType::avif},
    Signature{4, "ftypheic"sv, FileType::heif},
    Signature{4, "ftypheix"sv, FileType::heif},
    Signature{4, "ftypmif1"sv, FileType::heif},
    Signature{0, "\0\0\0\x0cjP  "sv, FileType::jpeg2000},
    Signature{0, "\xff\x4f\xff\x51"sv, FileType::jpeg2000},
    Signature{0, "\xff\x0a"sv, FileType::jpeg_xl},
    Signature{0, "\0\0\0\x0cJXL "sv, FileType::jpeg_xl},
    Signature{0, "8BPS"sv, FileType::photoshop},
    Signature{0, "gimp xcf"sv, FileType::gimp},
    Signature{0, "%PDF-"sv, FileType::pdf},
    Signature{0, "\0\0\1\0"sv, FileType::icon},
    Signature{0, "\0\0\2\0"sv, FileType::cursor},
    Signature{0, "BA"sv, FileType::os2_array},
    Signature{0, "qoif"sv, FileType::qoi},
    Signature{0, "PF"sv, FileType::pfm},
    Signature{0, "Pf"sv, FileType::pfm},
    Signature{0, "\x1f\x8b"sv, FileType::gzip},
    Signature{0, "PK\x03\x04"sv, FileType::zip},
};

struct TypeName {
    FileType type;
    std::string_view name;
};

constexpr std::array type_names = {
    TypeName{FileType::empty, "an empty file"},
    TypeName{FileType::bmp, "a Windows bitmap"},
    TypeName{FileType::png, "a PNG picture"},
    TypeName{FileType::jpeg, "a JPEG picture"},
    TypeName{FileType::gif, "a GIF picture"},
    TypeName{FileType::netpbm, "a PNM picture (netpbm)"},
    TypeName{FileType::pfm, "a PFM (floating-point) picture"},
    TypeName{FileType::tiff, "a TIFF picture"},
    TypeName{FileType::webp, "a WebP picture"},
    TypeName{FileType::avif, "an AVIF picture"},
    TypeName{FileType::heif, "a HEIF picture"},
    TypeName{FileType::jpeg2000, "a JPEG 2000 picture"},
    TypeName{FileType::jpeg_xl, "a JPEG XL picture"},
    TypeName{FileType::photoshop, "a Photoshop document"},
    TypeName{FileType::gimp, "a GIMP document"},
    TypeName{FileType::pdf, "a PDF document"},
    TypeName{FileType::icon, "a Windows icon"},
    TypeName{FileType::cursor, "a Windows cursor"},
    TypeName{FileType::os2_array, "an OS/2 bitmap array"},
    TypeName{FileType::qoi, "a QOI picture"},
    TypeName{FileType::gzip, "a gzip-compressed file"},
    TypeName{FileType::zip, "a ZIP archive"},
    TypeName{FileType::html, "an HTML page"},
    TypeName{FileType::svg, "an SVG drawing"},
    TypeName{FileType::xpm, "an XPM picture"},
};

// Whether bytes hold prefix at at. Cannot fail.
bool holds(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0)
{
    return bytes.size() >= at + prefix.size() && std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

// Whether c is white space in a Netpbm header or in markup. Cannot fail.
bool blank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A web page, an SVG drawing or an XPM picture, by the text at the start of bytes (its first
// 512 characters, lower case, after a byte-order mark and white space).
// Cannot fail.
FileType markup_type(std::span<const std::uint8_t> bytes)
{
    std::size_t at = holds(bytes, "\xef\xbb\xbf") ? 3 : 0;
    while (at < bytes.size() && blank(bytes[at]))
        ++at;
    std::array<char, 512> lower{};
    std::size_t length = 0;
    for (; at < bytes.size() && length < lower.size(); ++at, ++length)
        lower[length] = static_cast<char>(bytes[at] >= 'A' && bytes[at] <= 'Z' ? bytes[at] + ('a' - 'A') : bytes[at]);
    const std::string_view text(lower.data(), length);
    if (text.starts_with("/* xpm */") || text.starts_with("! xpm2"))
        return FileType::xpm;
    // An SVG may start with an XML declaration, a comment or its doctype.
    const bool before_svg = text.starts_with("<?xml") || text.starts_with("<!--") || text.starts_with("<!doctype svg");
    if (text.starts_with("<svg") ||
        (before_svg && text.find("<svg") != std::string_view::npos && text.find("<html") == std::string_view::npos))
        return FileType::svg;
    for (const std::string_view tag : {"<!doctype html"sv, "<head"sv, "<body"sv})
        if (text.starts_with(tag))
            return FileType::html;
    // A page may start with a comment, or with the tag after blank lines.
    if (text.find("<html") != std::string_view::npos)
        return FileType::html;
    return FileType::unknown;
}

} // namespace

FileType file_type(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return FileType::empty;
    for (const Signature& signature : signatures)
        if (holds(bytes, signature.bytes, signature.at))
            return signature.type;
    if (holds(bytes, "RIFF") && holds(bytes, "WEBP", 8))
        return FileType::webp;
    // P1 to P6, plain and raw PBM, PGM and PPM, and P7, PAM, each followed
    // by white space.
    if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' && blank(bytes[2]))
        return FileType::netpbm;
    return markup_type(bytes);
}

std::string_view file_type_name(FileType type)
{
    for (const TypeName& entry : type_names)
        if (entry.type == type)
            return entry.name;
    return {};
}

} // namespace prepare

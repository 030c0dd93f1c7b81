// XPM through libXpm, which parses the file into a colour table and indexes
// into it; with no X display to ask, the colours are resolved by Pango's
// colour parser (the #RGB forms and the X11 colour names), and "None" is
// transparent. libXpm is loaded only when an XPM is read, Pango only when a
// colour needs its parser (loaded_library.h).
#include <X11/xpm.h>
#include <pango/pango.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "decode/formats.h"
#include "decode/loaded_library.h"

namespace prepare {

namespace {

// libXpm and the functions of it that the reading calls.
struct Libxpm {
    LoadedLibrary xpm;
    decltype(&::XpmCreateXpmImageFromBuffer) XpmCreateXpmImageFromBuffer = nullptr;
    decltype(&::XpmFreeXpmImage) XpmFreeXpmImage = nullptr;
    decltype(&::XpmGetErrorString) XpmGetErrorString = nullptr;

    // Loads libXpm and finds the functions; fails with false and what is
    // missing in error.
    bool load(LibraryMissing& error)
    {
        return xpm.load("libXpm.so.4", "libxpm4", error) &&
               BMPTABLE_LIBRARY_FUNCTION(xpm, XpmCreateXpmImageFromBuffer, error) &&
               BMPTABLE_LIBRARY_FUNCTION(xpm, XpmFreeXpmImage, error) &&
               BMPTABLE_LIBRARY_FUNCTION(xpm, XpmGetErrorString, error);
    }
};

// The XpmImage, freed however the reading ends, before the library that made
// it.
struct XpmReader {
    const Libxpm& l;
    XpmImage image{};
    bool read = false;
    explicit XpmReader(const Libxpm& library) : l(library) {}
    XpmReader(const XpmReader&) = delete;
    XpmReader& operator=(const XpmReader&) = delete;
    ~XpmReader()
    {
        if (read)
            l.XpmFreeXpmImage(&image);
    }
};

// The X11 colours of the names whose CSS colours, which Pango gives, differ.
struct X11Colour {
    const char* name;
    std::uint8_t rgb[3];
};
constexpr X11Colour x11_colours[] = {
    {"gray", {190, 190, 190}}, {"grey", {190, 190, 190}},  {"green", {0, 255, 0}},
    {"maroon", {176, 48, 96}}, {"purple", {160, 32, 240}},
};

// Pango's colour parser, loaded when first needed.
struct Pango {
    LoadedLibrary pango;
    decltype(&::pango_color_parse) pango_color_parse = nullptr;
    // What is missing when Pango cannot be loaded.
    LibraryMissing error;

    // Loads Pango unless it is loaded; fails with false and what is missing
    // in error.
    bool load()
    {
        return pango_color_parse != nullptr || (pango.load("libpango-1.0.so.0", "libpango-1.0-0", error) &&
                                                BMPTABLE_LIBRARY_FUNCTION(pango, pango_color_parse, error));
    }
};

// Whether two names are the same but for the case of ASCII letters. Cannot
// fail.
bool same_name(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

// How the colour of an entry was found.
enum class Colour { found, unknown, no_parser };

// The colour an entry of the table gives, as RGBA; fails with unknown when
// it names a colour Pango does not know, and no_parser when Pango cannot be
// loaded.
Colour entry_colour(const XpmColor& entry, Pango& pango, std::uint8_t (&rgba)[4], std::string& name)
{
    const char* value = entry.c_color != nullptr    ? entry.c_color
                        : entry.g_color != nullptr  ? entry.g_color
                        : entry.g4_color != nullptr ? entry.g4_color
                                                    : entry.m_color;
    name = value != nullptr ? value : "";
    if (same_name(name, "None")) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
        return Colour::found;
    }
    rgba[3] = 255;
    for (const X11Colour& x11 : x11_colours)
        if (same_name(name, x11.name)) {
            std::memcpy(rgba, x11.rgb, 3);
            return Colour::found;
        }
    if (name.empty())
        return Colour::unknown;
    if (!pango.load())
        return Colour::no_parser;
    PangoColor colour{};
    if (pango.pango_color_parse(&colour, name.c_str()) == FALSE)
        return Colour::unknown;
    rgba[0] = static_cast<std::uint8_t>(colour.red >> 8);
    rgba[1] = static_cast<std::uint8_t>(colour.green >> 8);
    rgba[2] = static_cast<std::uint8_t>(colour.blue >> 8);
    return Colour::found;
}

// The numbers of the values line that the size check needs.
struct XpmValues {
    unsigned long width = 0;
    unsigned long height = 0;
    unsigned long cpp = 0;
};

// Reads the unsigned number after any white space at text into value, a
// number too large for it as the largest, and moves text past it; fails
// with false when no number is there.
bool read_number(std::string_view& text, unsigned long& value)
{
    const std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    if (start == std::string_view::npos)
        return false;
    text.remove_prefix(start);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::invalid_argument)
        return false;
    if (error == std::errc::result_out_of_range)
        value = ULONG_MAX;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// The width, height and characters a pixel of the values line (the first
// string of an XPM 3, the line after "! XPM2" of an XPM 2), whose third
// number is the count of colours; fails with false when there is none.
bool header_values(const std::string& text, XpmValues& values)
{
    std::size_t at = text.find('"');
    if (text.starts_with("! XPM2"))
        at = text.find('\n');
    if (at == std::string::npos)
        return false;
    std::string_view rest(text);
    rest.remove_prefix(at + 1);
    unsigned long colours = 0;
    return read_number(rest, values.width) && read_number(rest, values.height) && read_number(rest, colours) &&
           read_number(rest, values.cpp);
}

// The file as the string libXpm wants: up to a NUL, as a file would end
// there, and from its first character that is not white space. Cannot fail
// but by running out of memory.
std::string xpm_text(std::span<const std::uint8_t> bytes)
{
    std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start != std::string::npos)
        text.erase(0, start);
    return text;
}

} // namespace

bool decode_xpm(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure)
{
    out.format = "XPM";
    std::string text = xpm_text(bytes);
    // libXpm allocates the indexes of the whole picture before it reads
    // them; each takes cpp characters of the file, so a header claiming
    // more than the file holds is refused first.
    XpmValues values;
    if (header_values(text, values)) {
        const unsigned long w = values.width;
        const unsigned long h = values.height;
        const unsigned long cpp = values.cpp;
        out.full_width = static_cast<std::uint32_t>(std::min<unsigned long>(w, UINT32_MAX));
        out.full_height = static_cast<std::uint32_t>(std::min<unsigned long>(h, UINT32_MAX));
        if (!allowed(w, h, limits))
            return refuse_size(failure, "XPM", {w, h});
        if (cpp == 0 || w * h > text.size() / cpp) {
            failure.number = static_cast<long>(text.size());
            return fail(failure, DecodeError::xpm_truncated, "XPM", {w, h});
        }
    }
    Libxpm l;
    LibraryMissing missing;
    if (!l.load(missing))
        return refuse_missing(failure, missing, "XPM");
    XpmReader reader(l);
    const int status = l.XpmCreateXpmImageFromBuffer(text.data(), &reader.image, nullptr);
    reader.read = status >= 0;
    if (status == XpmNoMemory)
        return fail(failure, DecodeError::out_of_memory, "XPM", {values.width, values.height});
    if (status < 0) {
        failure.detail = l.XpmGetErrorString(status);
        return fail(failure, DecodeError::broken, "XPM");
    }
    const XpmImage& image = reader.image;
    out.kind = std::to_string(image.ncolors) + (image.ncolors == 1 ? " colour, " : " colours, ") +
               std::to_string(image.cpp) + (image.cpp == 1 ? " character a pixel" : " characters a pixel");
    if (!allowed(image.width, image.height, limits))
        return refuse_size(failure, "XPM", {image.width, image.height});
    std::vector<std::array<std::uint8_t, 4>> colours(image.ncolors);
    Pango pango;
    for (unsigned i = 0; i < image.ncolors; ++i) {
        std::uint8_t rgba[4];
        std::string name;
        const Colour found = entry_colour(image.colorTable[i], pango, rgba, name);
        if (found == Colour::no_parser)
            return refuse_missing(failure, pango.error, "XPM");
        if (found == Colour::unknown) {
            failure.detail = name;
            return fail(failure, DecodeError::xpm_colour, "XPM");
        }
        std::memcpy(colours[i].data(), rgba, 4);
        if (rgba[3] == 0 && out.kind.find("transparent") == std::string::npos)
            out.kind += ", with a transparent colour";
    }
    if (!allocate(out, image.width, image.height))
        return fail(failure, DecodeError::out_of_memory, "XPM", {image.width, image.height});
    const std::size_t count = std::size_t{image.width} * image.height;
    for (std::size_t i = 0; i < count; ++i)
        if (image.data[i] < image.ncolors)
            std::memcpy(&out.rgba[i * rgba_bytes], colours[image.data[i]].data(), rgba_bytes);
    return true;
}

} // namespace prepare

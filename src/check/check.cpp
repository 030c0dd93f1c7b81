#include "check/check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "bitmap/header.h"
#include "bitmap/info_header.h"
#include "bitmap/messages.h"
#include "decode/decode.h"
#include "decode/file_type.h"
#include "io/bitmap_input.h"
#include "prepare/advice.h"
#include "prepare/prepare.h"
#include "prepare/preview.h"
#include "prepare/quote.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

constexpr std::string_view program_name = "bmptable-prepare";
constexpr std::string_view bitmap_suffix = ".BMP";

using prepare::FileType;

// What --check says of a file of a type bmptable-prepare does not read,
// "TIFF pictures"; empty for the types it makes a bitmap from. Cannot fail.
std::string_view unprepared(FileType type)
{
    switch (type) {
    case FileType::bmp:
    case FileType::png:
    case FileType::jpeg:
    case FileType::gif:
    case FileType::icon:
    case FileType::cursor:
    case FileType::tiff:
    case FileType::webp:
    case FileType::svg:
    case FileType::xpm:
    case FileType::netpbm: return "";
    case FileType::empty: return "empty files";
    case FileType::pfm: return "PFM pictures";
    case FileType::avif: return "AVIF pictures";
    case FileType::heif: return "HEIF pictures";
    case FileType::jpeg2000: return "JPEG 2000 pictures";
    case FileType::jpeg_xl: return "JPEG XL pictures";
    case FileType::photoshop: return "Photoshop documents";
    case FileType::gimp: return "GIMP documents";
    case FileType::pdf: return "PDF documents";
    case FileType::os2_array: return "OS/2 bitmap arrays";
    case FileType::qoi: return "QOI pictures";
    case FileType::gzip: return "gzip-compressed files";
    case FileType::zip: return "ZIP archives";
    case FileType::html: return "web pages";
    case FileType::unknown: break;
    }
    return "unknown files";
}

// What --check calls a file of the type. Cannot fail.
std::string_view type_name(FileType type)
{
    if (type == FileType::unknown)
        return "not a Windows bitmap (it does not start with \"BM\")";
    return prepare::file_type_name(type);
}

// The file as bmptable reads it: its first 62 + 8,192 bytes.
struct FileStart {
    std::vector<unsigned char> bytes;
    // The size of the whole file, when it is a plain file.
    std::uintmax_t size = 0;

    std::uint32_t u16(std::size_t at) const { return static_cast<std::uint32_t>(byte(at) | byte(at + 1) << 8); }
    std::uint32_t u32(std::size_t at) const { return u16(at) | u16(at + 2) << 16; }
    // A byte past the end reads as zero, as in bmptable's header.
    unsigned byte(std::size_t at) const { return at < bytes.size() ? bytes[at] : 0u; }
};

// Reads what bmptable reads of the file at name, through bmptable's own
// input; fails, giving false with errno set, when bmptable could not open it.
bool read_file_start(const std::string& name, FileStart& file)
{
    static std::array<unsigned char, platform::input_buffer_size> buffer;
    BitmapInput input = open_bitmap(name.c_str(), buffer, bitmap_bytes_used);
    if (!input.is_open())
        return false;
    file.bytes.resize(bitmap_bytes_used);
    file.bytes.resize(input.read(file.bytes.data(), file.bytes.size()));
    std::error_code unknown;
    file.size = fs::file_size(name, unknown);
    if (unknown)
        file.size = file.bytes.size();
    return true;
}

// 8254 as "8,254". Cannot fail.
std::string count_text(std::uintmax_t value)
{
    const std::string digits = std::to_string(value);
    std::string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

// "1 byte", "2 bytes". Cannot fail.
std::string plural(std::uintmax_t count, std::string_view one, std::string_view many)
{
    return count_text(count) + " " + std::string(count == 1 ? one : many);
}

// What the picture's own header says it is, for the kinds of bitmap known.
struct PictureHeader {
    std::uint32_t info_size = 0;
    bool known_size = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bit_count = 0;
    std::uint32_t compression = 0;
    // Where the colour table starts, and the size of an entry; 0 when the
    // picture has none.
    std::size_t palette_at = 0;
    std::size_t palette_entry = 0;
};

// The picture's header as the kind of bitmap its size names reads it.
// Cannot fail: an unknown header leaves known_size false.
PictureHeader picture_header(const FileStart& file)
{
    bitmap::InfoHeader header;
    const bitmap::HeaderFault fault = bitmap::read_info_header(file.bytes, header);
    PictureHeader picture;
    picture.info_size = header.info_size;
    picture.known_size = fault != bitmap::HeaderFault::unknown_size && fault != bitmap::HeaderFault::short_headers &&
                         fault != bitmap::HeaderFault::not_a_bitmap;
    picture.width = header.width;
    picture.height = header.height;
    picture.bit_count = header.bit_count;
    picture.compression = header.compression_code;
    if (header.palette_count > 0) {
        picture.palette_at = header.palette_at;
        picture.palette_entry = header.palette_entry;
    }
    return picture;
}

// "uncompressed", "RLE8-compressed". Cannot fail.
std::string compression_name(const PictureHeader& picture)
{
    // OS/2 2.x headers number two codes otherwise than Windows.
    const bool os2 = picture.info_size != info_header_size && picture.info_size < 52;
    switch (picture.compression) {
    case 0: return "uncompressed";
    case 1: return "RLE8-compressed";
    case 2: return "RLE4-compressed";
    case 3: return os2 ? "Huffman-compressed" : "with bit fields";
    case 4: return os2 ? "RLE24-compressed" : "JPEG-compressed";
    case 5: return "PNG-compressed";
    case 6: return "with alpha bit fields";
    default: return "compression " + std::to_string(picture.compression);
    }
}

// The name of the information header of this size. Cannot fail.
std::string header_name(std::uint32_t size)
{
    switch (size) {
    case 12: return "OS/2 1.x header";
    case 40: return "BITMAPINFOHEADER";
    case 52: return "BITMAPV2INFOHEADER";
    case 56: return "BITMAPV3INFOHEADER";
    case 108: return "BITMAPV4HEADER";
    case 124: return "BITMAPV5HEADER";
    default: return "OS/2 2.x header";
    }
}

// A space at which wrapped() does not break a line.
constexpr char kept_space = '\x01';

// "W x H", kept on one line. Cannot fail.
std::string size_text(std::uint32_t width, std::uint32_t height)
{
    return std::to_string(width) + kept_space + 'x' + kept_space + std::to_string(height);
}

// The text in lines of at most 79 columns, each after indent spaces; the
// words are split at spaces only. Cannot fail.
std::string wrapped(std::string_view text, std::size_t indent = 0)
{
    constexpr std::size_t width = 79;
    // Every character wrapped takes one column: the first bytes of UTF-8
    // sequences are counted.
    const auto columns = [](std::string_view word) {
        const auto starts_character = [](char c) { return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u; };
        return static_cast<std::size_t>(std::count_if(word.begin(), word.end(), starts_character));
    };
    std::string lines(indent, ' ');
    std::size_t used = indent;
    bool line_empty = true;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find(' '), text.size());
        const std::string_view word = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (word.empty())
            continue;
        if (!line_empty && used + 1 + columns(word) > width) {
            lines += '\n';
            lines.append(indent, ' ');
            used = indent;
            line_empty = true;
        }
        if (!line_empty) {
            lines += ' ';
            ++used;
        }
        lines += word;
        used += columns(word);
        line_empty = false;
    }
    std::replace(lines.begin(), lines.end(), kept_space, ' ');
    return lines + "\n";
}

// The first line: what the file is, by its own header when it is a bitmap.
// Cannot fail.
std::string describe_file(const std::string& name, const FileStart& file, FileType kind, const PictureHeader& picture)
{
    std::string line = name + ": " + std::string(type_name(kind));
    if (kind == FileType::bmp && picture.known_size) {
        line += ", " + std::to_string(picture.width) + " x " +
                std::to_string(picture.height < 0 ? -picture.height : picture.height) + " pixels" +
                (picture.height < 0 ? " stored top-down" : "") + ", " + plural(picture.bit_count, "bit", "bits") +
                " per pixel, " + compression_name(picture);
        if (picture.info_size != info_header_size)
            line += " (" + std::to_string(picture.info_size) + "-byte " + header_name(picture.info_size) + ")";
    } else if (kind == FileType::bmp) {
        line += " by its first bytes, but with an information header of " + plural(picture.info_size, "byte", "bytes") +
                ", which no kind of bitmap has";
    } else if (kind != FileType::empty && kind != FileType::unknown) {
        line += ", not a Windows bitmap";
    }
    if (kind != FileType::empty)
        line += ", " + plural(file.size, "byte", "bytes");
    return wrapped(line + ".");
}

struct Colour {
    unsigned red = 0;
    unsigned green = 0;
    unsigned blue = 0;

    // Dark is what bmptable-prepare makes ink by default, so that it and
    // --check never disagree about a colour. Cannot fail.
    bool dark() const
    {
        return prepare::dark_colour(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
                                    static_cast<std::uint8_t>(blue));
    }
    // "#RRGGBB" and whether it is dark. Cannot fail.
    std::string text() const
    {
        constexpr std::string_view hex = "0123456789ABCDEF";
        std::string code = "#";
        for (const unsigned value : {red, green, blue}) {
            code += hex[value >> 4 & 0xFu];
            code += hex[value & 0xFu];
        }
        if (code == "#000000")
            return code + " (black, dark)";
        if (code == "#FFFFFF")
            return code + " (white, light)";
        return code + (dark() ? " (dark)" : " (light)");
    }
};

// Colour table entries are stored blue, green, red. Cannot fail.
Colour colour_at(const FileStart& file, std::size_t at)
{
    return {.red = file.byte(at + 2), .green = file.byte(at + 1), .blue = file.byte(at)};
}

// What bmptable does with the file, worked out as it works.
struct Run {
    HeaderSummary summary;
    HeaderChecks warnings;
    // The table stage meets the end of the input.
    bool early_end = false;
    std::size_t entries = 0;
    // The bits bmptable reads are the indexes of a 1-bit picture, and the
    // colour it lists is index 0, from the colour table it skips.
    bool one_bit_at_62 = false;
    bool index_0_dark = false;
};

// Works out the run bmptable makes of the file. Cannot fail.
Run run_of(const FileStart& file)
{
    Run run;
    std::array<unsigned char, headers_size> header{};
    for (std::size_t i = 0; i < header.size(); ++i)
        header[i] = static_cast<unsigned char>(file.byte(i));
    run.summary = decode_header(header);
    run.warnings = check_header(run.summary);
    if (run.warnings.compressed)
        return run;
    run.early_end = file.bytes.size() < bitmap_bytes_used;
    for (std::size_t at = pixel_data_offset; at < file.bytes.size(); ++at)
        for (unsigned bit = 0x80u; bit != 0; bit >>= 1u)
            if ((file.bytes[at] & bit) == 0)
                ++run.entries;
    run.one_bit_at_62 = run.summary.bcBitCount == 1 && run.summary.bfOffBits == pixel_data_offset;
    run.index_0_dark = colour_at(file, bitmap_field::colour_table).dark();
    return run;
}

// A warning as bmptable prints it, then what it says and what it means here.
// Cannot fail.
std::string warning_text(const Message& message, const std::string& explanation)
{
    std::string said = "\"";
    said += message.meaning;
    said += "\" ";
    said += explanation;
    std::string lines = "  ";
    lines += message.utf8;
    lines += "\n";
    return lines + wrapped(said, 4);
}

// How bmptable reads a field: named by its meaning in a bitmap, by its place
// in any other file. Cannot fail.
std::string reads_text(FileType kind, std::string_view field, std::string_view bytes, const std::string& value)
{
    if (kind == FileType::bmp)
        return "bmptable reads its " + std::string(field) + " as " + value + ".";
    return "bmptable reads bytes " + std::string(bytes) + ", where a bitmap holds its " + std::string(field) + ", as " +
           value + ".";
}

// The warnings bmptable prints for the file, each explained. Cannot fail.
std::string warnings_text(const FileStart& file, FileType kind, const Run& run)
{
    const HeaderSummary& summary = run.summary;
    constexpr std::string_view all_the_same = "It reads 256 rows of 32 bytes from byte 62 all the same";
    std::string text;
    if (run.warnings.not_256_square) {
        const auto height = static_cast<std::int32_t>(summary.bcHeight);
        std::string explanation;
        if (kind == FileType::bmp && summary.bcWidth == picture_side && height == -picture_side)
            explanation = "Its height is -256: a top-down bitmap, whose first row stored is its top. bmptable "
                          "labels the first row stored 255 all the same, as in a bottom-up one: the table is the "
                          "picture upside down.";
        else
            explanation =
                reads_text(kind, "width and height", "18 to 25", size_text(summary.bcWidth, summary.bcHeight)) +
                (kind == FileType::bmp && height < 0 ? " (A negative height: a top-down bitmap.)" : "") + " " +
                std::string(all_the_same) + ": the table is not this picture.";
        text += warning_text(messages::not_256_square, explanation);
    }
    if (run.warnings.not_monochrome)
        text += warning_text(messages::not_monochrome,
                             reads_text(kind, "bits per pixel", "28 and 29", std::to_string(summary.bcBitCount)) + " " +
                                 std::string(all_the_same) +
                                 ", each bit one pixel: the table lists bits of colour values, not the "
                                 "picture's pixels.");
    if (run.warnings.compressed)
        text += warning_text(messages::not_uncompressed,
                             reads_text(kind, "compression code", "30 to 33", std::to_string(summary.biCompression)) +
                                 " Only 0, no compression, will do: bmptable stops after its report, writes no "
                                 "table, leaves an earlier table file as it was, and ends with status 255.");
    if (run.warnings.not_at_62)
        text += warning_text(messages::not_at_62,
                             reads_text(kind, "offset of the pixel rows", "10 to 13", count_text(summary.bfOffBits)) +
                                 " It reads the rows from byte 62 all the same: " +
                                 (summary.bfOffBits > pixel_data_offset
                                      ? "the table begins with the " +
                                            plural(summary.bfOffBits - pixel_data_offset, "byte", "bytes") +
                                            " before them, and the picture is shifted."
                                      : std::string("the table is shifted.")));
    if (run.early_end)
        text += warning_text(messages::end_of_input,
                             "The file ends at byte " + count_text(file.bytes.size()) +
                                 ", before the 8,192 bytes of pixels from byte 62 end, at byte " +
                                 count_text(bitmap_bytes_used) +
                                 ". bmptable stops there: it writes no table, leaves an earlier table file as "
                                 "it was, and ends with status 255.");
    return text;
}

// Where index 0 is and what it is, when the file has a colour table.
// Cannot fail.
std::string index_0_text(const FileStart& file, FileType kind, const PictureHeader& picture, const Run& run)
{
    if (kind != FileType::bmp || run.warnings.compressed)
        return {};
    if (run.one_bit_at_62)
        return wrapped("Colour index 0 is " + colour_at(file, bitmap_field::colour_table).text() +
                       (run.index_0_dark ? ": the table lists the dark pixels, the ink."
                                         : ": the table lists the light pixels, likely the paper around the "
                                           "drawing, not the drawing."));
    if (picture.palette_at != 0 && picture.palette_at + picture.palette_entry <= file.bytes.size())
        return wrapped("Colour index 0, at byte " + std::to_string(picture.palette_at) + ", is " +
                       colour_at(file, picture.palette_at).text() +
                       "; but the bits bmptable reads from byte 62 are not this picture's indexes.");
    if (picture.known_size && picture.bit_count > 8)
        return wrapped("The picture has no colour table: its pixels are colour values, not indexes.");
    return {};
}

// The base name of a bitmap bmptable-prepare may write for the file at name:
// its name without the extension, in the current folder, numbered when that
// bitmap exists already (as it does when it is the file itself). Cannot
// fail: a folder that cannot be read is taken to hold no such bitmap.
std::string free_base_name(const std::string& name)
{
    std::string stem = fs::path(name).stem().string();
    if (stem.empty() || stem == "." || stem == "..")
        stem = "picture";
    std::string base = stem;
    std::error_code ignored;
    for (int number = 2; fs::exists(base + std::string(bitmap_suffix), ignored) && number < 1000; ++number)
        base = stem + std::to_string(number);
    return base;
}

// Why bmptable-prepare cannot read the file at name, completing "PICTURE: ",
// or "" when it can. Cannot fail but by running out of memory.
std::string prepare_refusal(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    prepare::Decoded decoded;
    prepare::DecodeFailure failure;
    return prepare::decode_picture(bytes, {}, decoded, failure) ? std::string() : prepare::failure_text(failure);
}

// The command that makes of the file what bmptable wants, or what to do
// first. Cannot fail.
std::string fix_text(const std::string& name, FileType kind, const Run& run)
{
    if (kind == FileType::empty)
        return wrapped("The file is empty: there is no picture in it to prepare.");
    if (kind == FileType::html)
        return wrapped("A web page is no picture: a download may have saved the page that shows the picture. "
                       "Save the picture itself, then prepare it:") +
               "  bmptable-prepare PICTURE BASE && bmptable BASE\n";
    if (!unprepared(kind).empty())
        return wrapped(kind == FileType::unknown
                           ? "If it is a picture, save it as a PNG, then prepare that, for example:"
                           : "bmptable-prepare does not read " + std::string(unprepared(kind)) +
                                 ": convert it to PNG, then prepare that, for example:") +
               "  convert " + shell_quoted(name) + " picture.png && bmptable-prepare picture.png BASE\n";
    const std::string refusal = prepare_refusal(name);
    if (!refusal.empty())
        return wrapped("bmptable-prepare cannot make a bitmap of it either: it is " + refusal + ".");
    const std::string base = free_base_name(name);
    std::string text = wrapped("The fix: make the bitmap bmptable wants from the picture's colours:") +
                       "  bmptable-prepare " + shell_quoted(name) + " " + shell_quoted(base) + " && bmptable " +
                       shell_quoted(base) + "\n";
    if (kind == FileType::bmp && run.one_bit_at_62 && !run.index_0_dark)
        text += wrapped("bmptable-prepare reads the colours, not the indexes: the dark pixels become the entries. "
                        "Add --invert if the drawing is light on a dark ground.");
    return text;
}

// How bmptable is run on the file, whose name may not suit it. Cannot fail.
std::string run_text(const std::string& name)
{
    if (name.size() > bitmap_suffix.size() && name.ends_with(bitmap_suffix))
        return "Run:\n  bmptable " + shell_quoted(name.substr(0, name.size() - bitmap_suffix.size())) + "\n";
    const std::string base = fs::path(name).replace_extension().string();
    return wrapped("bmptable opens BASE.BMP, with .BMP in capitals: copy the file to that name first, for "
                   "example:") +
           "  cp " + shell_quoted(name) + " " + shell_quoted(base + std::string(bitmap_suffix)) + " && bmptable " +
           shell_quoted(base) + "\n";
}

// The verdict on the file. Cannot fail.
CheckVerdict verdict_of(FileType kind, const Run& run)
{
    const HeaderChecks& warnings = run.warnings;
    if (warnings.compressed || run.early_end)
        return CheckVerdict::refused;
    if (kind != FileType::bmp || warnings.not_256_square || warnings.not_monochrome || warnings.not_at_62 ||
        !run.index_0_dark)
        return CheckVerdict::doubtful;
    return CheckVerdict::exact;
}

// Finds the file that --check was given: the path itself or, when there is
// none, the bitmap bmptable reads for it as a base name. Fails, saying why on
// standard error, when neither can be read.
bool find_file(const std::string& path, std::string& name, FileStart& file, std::string& note)
{
    std::error_code ignored;
    const bool directory = fs::is_directory(path, ignored);
    if (!directory && read_file_start(path, file)) {
        name = path;
        return true;
    }
    const int error = directory ? EISDIR : errno;
    const std::string as_base = path + std::string(bitmap_suffix);
    if (error == ENOENT && !path.ends_with(bitmap_suffix) && !fs::is_directory(as_base, ignored) &&
        read_file_start(as_base, file)) {
        name = as_base;
        note = wrapped("There is no " + path + "; " + as_base + " is the bitmap that bmptable " + path + " reads.");
        return true;
    }
    const std::string message = std::string(program_name) + ": " + about_file(path, std::strerror(error)) + "\n";
    (void)std::fputs(message.c_str(), stderr);
    return false;
}

// What bmptable writes to the table. Cannot fail.
std::string entries_text(const Run& run)
{
    // A table that is not whole is not kept.
    if (run.warnings.compressed || run.early_end)
        return "bmptable writes no entry.\n";
    return "bmptable writes a complete table of " + plural(run.entries, "entry", "entries") + ".\n";
}

// For an exact bitmap, the advice bmptable-prepare gives on its pixels, as
// the fix with its command; "" when the table is likely the one wanted.
// Fails only by running out of memory.
std::string advice_text(const std::string& name, const FileStart& file)
{
    std::vector<std::uint8_t> rgba(std::size_t{prepare::side} * prepare::side * 4);
    for (int y = 0; y < prepare::side; ++y)
        for (int x = 0; x < prepare::side; ++x) {
            const unsigned byte =
                file.byte(pixel_data_offset + static_cast<std::size_t>(prepare::side - 1 - y) * row_size +
                          static_cast<std::size_t>(x) / 8);
            const bool ink = (byte & (0x80u >> (x % 8))) == 0;
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * prepare::side + static_cast<std::size_t>(x)) * 4];
            std::fill_n(p, 3, ink ? 0 : 255);
            p[3] = 255;
        }
    const prepare::Picture picture{prepare::side, prepare::side, rgba.data()};
    prepare::Bitmap bitmap{};
    prepare::Report report;
    if (prepare::prepare_bitmap(picture, {}, bitmap, report) != prepare::Result::ok)
        return "";
    const std::vector<prepare::Advice> advice = prepare::advise(picture, {}, bitmap, report);
    // Advice that names no option is no fix.
    if (advice.empty() || prepare::option_words(advice[0].options).empty())
        return "";
    const std::string base = free_base_name(name);
    return wrapped("bmptable writes a table, but likely not the one you want: " + advice[0].problem + ". The fix:") +
           "  " + prepare::prepare_command(prepare::option_words(advice[0].options), name, base) + " && bmptable " +
           shell_quoted(base) + "\n";
}

} // namespace

CheckVerdict check_bitmap(const char* path, bool preview, std::FILE* out)
{
    std::string name;
    FileStart file;
    std::string note;
    if (!find_file(path, name, file, note))
        return CheckVerdict::refused;

    const FileType kind = prepare::file_type(file.bytes);
    const PictureHeader picture = picture_header(file);
    const Run run = run_of(file);
    CheckVerdict verdict = verdict_of(kind, run);
    const std::string advice = verdict == CheckVerdict::exact ? advice_text(name, file) : "";
    if (!advice.empty())
        verdict = CheckVerdict::doubtful;
    const HeaderSummary& summary = run.summary;

    std::string text = note + describe_file(name, file, kind, picture);
    if (kind == FileType::bmp && picture.info_size < info_header_size)
        text += wrapped("bmptable reads the fields of a 40-byte BITMAPINFOHEADER; this file's shorter header holds "
                        "other values in their places.");
    const std::string warnings = warnings_text(file, kind, run);
    text += wrapped("bmptable reports bcWidth " + std::to_string(summary.bcWidth) + ", bcHeight " +
                    std::to_string(summary.bcHeight) + ", bcBitCount " + std::to_string(summary.bcBitCount) +
                    ", biCompression " + std::to_string(summary.biCompression) +
                    (warnings.empty() ? ", and prints no warning." : ", and prints:"));
    text += warnings;
    if (kind == FileType::bmp && !run.warnings.compressed && !run.warnings.not_at_62)
        text += "The pixel rows start at byte 62, where bmptable reads them.\n";
    text += index_0_text(file, kind, picture, run) + entries_text(run);

    switch (verdict) {
    case CheckVerdict::exact:
        text += wrapped("Good: bmptable lists the dark pixels of this 256 x 256 1-bit bitmap.") + run_text(name);
        break;
    case CheckVerdict::doubtful:
        if (!advice.empty()) {
            text += advice;
            break;
        }
        text += "bmptable writes a table, but likely not the one you want.\n" + fix_text(name, kind, run);
        break;
    case CheckVerdict::refused:
        text += "bmptable fails on this file, with status 255.\n" + fix_text(name, kind, run);
        break;
    }
    (void)std::fputs(text.c_str(), out);

    if (preview) {
        if (run.warnings.compressed) {
            (void)std::fputs("No preview: no pixel goes into the table.\n", out);
        } else {
            (void)std::fputs("\nThe pixels that go into the table, row 0 at the top:\n", out);
            write_preview(std::span(file.bytes).subspan(std::min(file.bytes.size(), pixel_data_offset)), out);
        }
    }
    return verdict;
}

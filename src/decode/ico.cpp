/*
 * Decodes an icon or cursor by choosing one picture from its directory and handing that picture's
 * bytes to the PNG or bitmap reader. The choice rests on the directory's own figures; the pictures
 * are not opened to compare them. The chosen bytes are a view into the caller's file, which must
 * outlive the entry.
 */
#include "decode/ico.h"

#include <cstddef>
#include <string_view>

#include "bitmap/info_header.h"
#include "decode/bmp.h"
#include "decode/formats.h"

namespace prepare {

using bitmap::u16;
using bitmap::u32;

namespace {

constexpr std::size_t directory_bytes = 6;
constexpr std::size_t entry_bytes = 16;

} // namespace

bool pick_icon_entry(std::span<const std::uint8_t> file, IconEntry& entry, std::string& problem)
{
    entry = IconEntry{};
    if (file.size() < directory_bytes) {
        problem = "that ends inside its directory; the file is likely truncated";
        return false;
    }
    entry.cursor = u16(file, 2) == 2;
    entry.count = u16(file, 4);
    if (entry.count == 0) {
        problem = "without a picture in it";
        return false;
    }
    // Three entries need 6 + 3 * 16 = 54 bytes; past this check the loop reads entries without
    // further bounds checks.
    if (file.size() < directory_bytes + std::size_t{entry.count} * entry_bytes) {
        problem = "that ends inside its directory; the file is likely truncated";
        return false;
    }
    std::uint64_t best_pixels = 0;
    std::uint32_t best_bits = 0;
    // The chosen entry's byte offset in the file, not its index.
    std::size_t best = 0;
    for (std::size_t i = 0; i < entry.count; ++i) {
        const std::size_t at = directory_bytes + i * entry_bytes;
        const std::uint64_t w = file[at] == 0 ? 256 : file[at];
        const std::uint64_t h = file[at + 1] == 0 ? 256 : file[at + 1];
        // A cursor has its hot spot here, which must not settle ties; with 0 the first of equal
        // size wins.
        const std::uint32_t bits = entry.cursor ? 0 : u16(file, at + 6);
        if (i == 0 || w * h > best_pixels || (w * h == best_pixels && bits > best_bits)) {
            best = at;
            best_pixels = w * h;
            best_bits = bits;
        }
    }
    const std::uint64_t size = u32(file, best + 8);
    const std::uint64_t offset = u32(file, best + 12);
    // Offset is compared first so that the subtraction cannot wrap; the minimum of 8 covers the
    // signature bytes read below.
    if (offset > file.size() || size > file.size() - offset || size < 8) {
        problem = "whose picture lies beyond the end of the file; the file is likely truncated";
        return false;
    }
    entry.bytes = file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    entry.png = entry.bytes[0] == 0x89 && entry.bytes[1] == 'P' && entry.bytes[2] == 'N' && entry.bytes[3] == 'G';
    return true;
}

bool decode_icon(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out, DecodeFailure& failure)
{
    IconEntry entry;
    const std::string_view format = bytes[2] == 2 ? "cursor" : "icon";
    if (!pick_icon_entry(bytes, entry, failure.detail))
        return fail(failure, DecodeError::bitmap_refused, format);
    const std::string of = " (the largest of " + std::to_string(entry.count) + ")";
    if (entry.png) {
        // No row sink is passed, so the rows go into out.
        ByteSource source(entry.bytes);
        if (!decode_png(source, limits, out, failure, nullptr))
            return false;
        out.kind = "PNG " + out.kind + of;
    } else {
        BmpReading reading;
        const BmpOutcome outcome = read_icon_bitmap(entry.bytes, limits, out, reading);
        if (!finish_bitmap(outcome, reading, format, out, failure))
            return false;
        out.kind = "BMP " + out.kind + of;
    }
    // Set after decoding, so the container's name replaces any the picture's reader left.
    out.format = entry.cursor ? "CUR" : "ICO";
    return true;
}

} // namespace prepare

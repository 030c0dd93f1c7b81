#include "table/table.h"

#include <array>
#include <bit>
#include <cstddef>

#include "bitmap/header.h"

namespace {

// Shift-JIS texts, each shown in its Japanese above it.

// 配列サイズと末尾のカンマは手動で修正してください。
constexpr std::string_view fix_by_hand_note =
    "\x94\x7a\x97\xf1\x83\x54\x83\x43\x83\x59\x82\xc6\x96\x96\x94\xf6\x82\xcc\x83\x4a\x83\x93\x83\x7d"
    "\x82\xcd\x8e\xe8\x93\xae\x82\xc5\x8f\x43\x90\xb3\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42\n\n";
// EOFです！
constexpr std::string_view end_of_input_message = "EOF\x82\xc5\x82\xb7\x81\x49\n";

constexpr std::string_view head_suffix = "_table [][2]= {\n";
constexpr std::string_view closing_line = "};\n";

constexpr std::size_t pixels_per_byte = 8;

// Writes value (0 to 999) right-aligned in three columns, as "%3d" does.
constexpr char* put_three_columns(char* at, int value)
{
    at[0] = value >= 100 ? static_cast<char>('0' + value / 100) : ' ';
    at[1] = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : ' ';
    at[2] = static_cast<char>('0' + value % 10);
    return at + 3;
}

// Writes value (0 to 999) with as many digits as it has, as "%d" does.
char* put_digits(char* at, int value)
{
    if (value >= 100)
        *at++ = static_cast<char>('0' + value / 100);
    if (value >= 10)
        *at++ = static_cast<char>('0' + value / 10 % 10);
    *at++ = static_cast<char>('0' + value % 10);
    return at;
}

// The start of an entry line for every column of the picture, "{  0" to
// "{255", made at compile time.
constexpr auto entry_starts = [] {
    std::array<TextOutput::ShortText, picture_side> starts{};
    for (std::size_t x = 0; x < starts.size(); ++x) {
        char* at = starts[x].bytes;
        *at++ = '{';
        at = put_three_columns(at, static_cast<int>(x));
        starts[x].size = static_cast<std::size_t>(at - starts[x].bytes);
    }
    return starts;
}();

// The selected pixels of every stored byte, its 0 bits, moved so that the
// leftmost pixel is bit 0: the pixels of a byte are then visited left to
// right from its lowest set bit.
constexpr auto selected_pixels = [] {
    std::array<unsigned char, 256> pixels{};
    for (std::size_t stored = 0; stored < pixels.size(); ++stored)
        for (std::size_t x = 0; x < pixels_per_byte; ++x)
            if ((stored & 0x80u >> x) == 0)
                pixels[stored] = static_cast<unsigned char>(pixels[stored] | 1u << x);
    return pixels;
}();

// The rest of an entry line for row y: ",%3d},", or ",%d}," for the last
// column of each byte, which the original format leaves unpadded.
TextOutput::ShortText entry_end(int y, bool unpadded)
{
    TextOutput::ShortText end{};
    char* at = end.bytes;
    *at++ = ',';
    at = unpadded ? put_digits(at, y) : put_three_columns(at, y);
    *at++ = '}';
    *at++ = ',';
    end.size = static_cast<std::size_t>(at - end.bytes);
    return end;
}

} // namespace

bool write_table(BitmapInput& input, TextOutput& table, TextOutput& console, std::string_view base_name)
{
    table.put(fix_by_hand_note);
    table.put(base_name);
    table.put(head_suffix);

    // Rows are labelled in the order they are stored, the first 255.
    for (int y = picture_side - 1; y >= 0; --y) {
        const TextOutput::ShortText padded_end = entry_end(y, false);
        const TextOutput::ShortText unpadded_end = entry_end(y, true);
        for (std::size_t byte_x = 0; byte_x < entry_starts.size(); byte_x += pixels_per_byte) {
            const int stored = input.read_byte();
            if (stored == BitmapInput::end_of_input) {
                console.put(end_of_input_message);
                return false;
            }
            // The selected pixels of this byte, left to right.
            const TextOutput::ShortText* const starts = &entry_starts[byte_x];
            unsigned selected = selected_pixels[static_cast<std::size_t>(stored)];
            for (; selected != 0; selected &= selected - 1) {
                const auto x_in_byte = static_cast<unsigned>(std::countr_zero(selected));
                table.put_line(starts[x_in_byte], x_in_byte == pixels_per_byte - 1 ? unpadded_end : padded_end);
            }
        }
    }
    table.put(closing_line);
    return true;
}

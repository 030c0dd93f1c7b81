#include "table/table.h"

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

constexpr int pixels_per_byte = 8;

// Writes value (0 to 999) right-aligned in three columns, as "%3d" does.
char* put_three_columns(char* at, int value)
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

// The end of an entry line for row y: ",%3d},\n", or ",%d},\n" for the last
// column of each byte, which the original format leaves unpadded.
struct RowEnding {
    char text[8];
    std::size_t size;
};

RowEnding row_ending(int y, bool unpadded)
{
    RowEnding ending{};
    char* at = ending.text;
    *at++ = ',';
    at = unpadded ? put_digits(at, y) : put_three_columns(at, y);
    *at++ = '}';
    *at++ = ',';
    *at++ = '\n';
    ending.size = static_cast<std::size_t>(at - ending.text);
    return ending;
}

} // namespace

bool write_table(BitmapInput& input, TextOutput& table, TextOutput& console, std::string_view base_name)
{
    table.put(fix_by_hand_note);
    table.put(base_name);
    table.put(head_suffix);

    // Rows are labelled in the order they are stored, the first 255.
    for (int y = picture_side - 1; y >= 0; --y) {
        const RowEnding padded = row_ending(y, false);
        const RowEnding unpadded = row_ending(y, true);
        for (int byte_x = 0; byte_x < picture_side; byte_x += pixels_per_byte) {
            const int stored = input.read_byte();
            if (stored == BitmapInput::end_of_input) {
                console.put(end_of_input_message);
                return false;
            }
            // Selected pixels are the 0 bits; visit them left to right.
            auto selected = static_cast<unsigned char>(~stored);
            while (selected != 0) {
                const int bit = std::countl_zero(selected);
                selected = static_cast<unsigned char>(selected & ~(0x80u >> bit));
                const RowEnding& ending = bit == pixels_per_byte - 1 ? unpadded : padded;
                char line[16];
                line[0] = '{';
                char* at = put_three_columns(line + 1, byte_x + bit);
                for (std::size_t i = 0; i < ending.size; ++i)
                    *at++ = ending.text[i];
                table.put(std::string_view(line, static_cast<std::size_t>(at - line)));
            }
        }
    }
    table.put(closing_line);
    return true;
}

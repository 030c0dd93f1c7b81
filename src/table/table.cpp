#include "table/table.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "bitmap/header.h"

namespace {

// Shift-JIS texts, each shown in its Japanese above it.

// 配列サイズと末尾のカンマは手動で修正してください。
constexpr std::string_view fix_by_hand_note =
    "\x94\x7a\x97\xf1\x83\x54\x83\x43\x83\x59\x82\xc6\x96\x96\x94\xf6\x82\xcc\x83\x4a\x83\x93\x83\x7d"
    "\x82\xcd\x8e\xe8\x93\xae\x82\xc5\x8f\x43\x90\xb3\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42\n\n";
// EOFです！
constexpr std::string_view end_of_input_message = "EOF\x82\xc5\x82\xb7\x81\x49\n";
// ファイルが読めません。
constexpr std::string_view cannot_read = "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x93\xc7\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81\x42\n";

constexpr std::string_view head_suffix = "_table [][2]= {\n";
constexpr std::string_view closing_line = "};\n";

constexpr int pixels_per_byte = 8;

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

// An entry line is written as two stores of fixed size: the start for its
// column, "{%3d", and the end for its row, ",%3d},\r\n". Only the end of the
// last column of a byte, ",%d},\r\n", may be shorter than its store.
using ColumnStart = std::array<char, 4>;
using RowEnd = std::array<char, 8>;
constexpr std::array<char, 4> entry_close = {'}', ',', TextOutput::line_end[0], TextOutput::line_end[1]};
constexpr std::size_t entry_room = sizeof(ColumnStart) + sizeof(RowEnd);
constexpr std::size_t row_bytes = picture_side / pixels_per_byte;
constexpr std::size_t row_room = entry_room * picture_side;

// "{  0" to "{255", made at compile time.
constexpr auto column_starts = [] {
    std::array<ColumnStart, picture_side> starts{};
    for (std::size_t x = 0; x < starts.size(); ++x) {
        starts[x][0] = '{';
        put_three_columns(&starts[x][1], static_cast<int>(x));
    }
    return starts;
}();

// The ends of the entry lines of one row, made once per row.
class RowEnds {
public:
    explicit RowEnds(int y)
    {
        char* at = padded_.data();
        *at++ = ',';
        at = put_three_columns(at, y);
        std::memcpy(at, entry_close.data(), entry_close.size());

        at = unpadded_.data();
        *at++ = ',';
        at = put_digits(at, y);
        std::memcpy(at, entry_close.data(), entry_close.size());
        unpadded_size_ = static_cast<std::size_t>(at + entry_close.size() - unpadded_.data());
    }

    // Writes the entry for column x, from one of the first seven columns of
    // a byte; gives the end of what it wrote.
    char* put_padded(char* at, std::size_t x) const
    {
        std::memcpy(at, column_starts[x].data(), sizeof(ColumnStart));
        std::memcpy(at + sizeof(ColumnStart), padded_.data(), sizeof(RowEnd));
        return at + entry_room;
    }
    // Writes the entry for column x, the last of a byte.
    char* put_unpadded(char* at, std::size_t x) const
    {
        std::memcpy(at, column_starts[x].data(), sizeof(ColumnStart));
        std::memcpy(at + sizeof(ColumnStart), unpadded_.data(), sizeof(RowEnd));
        return at + sizeof(ColumnStart) + unpadded_size_;
    }

private:
    RowEnd padded_{};
    RowEnd unpadded_{};
    std::size_t unpadded_size_;
};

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
constexpr unsigned every_pixel = 0xFFu;
constexpr unsigned last_pixel = 0x80u;

// Writes the entries of the selected pixels of the byte that starts at
// column byte_x; gives the end of what it wrote, at most eight entry_rooms on.
char* put_byte_entries(char* at, std::size_t byte_x, const RowEnds& ends, unsigned selected)
{
    if (selected == every_pixel) {
        // A stored 0, the whole byte selected.
        for (std::size_t x = byte_x; x < byte_x + pixels_per_byte - 1; ++x)
            at = ends.put_padded(at, x);
        return ends.put_unpadded(at, byte_x + pixels_per_byte - 1);
    }
    for (unsigned rest = selected & ~last_pixel; rest != 0; rest &= rest - 1)
        at = ends.put_padded(at, byte_x + static_cast<std::size_t>(std::countr_zero(rest)));
    if ((selected & last_pixel) != 0)
        at = ends.put_unpadded(at, byte_x + pixels_per_byte - 1);
    return at;
}

} // namespace

bool write_table(BitmapInput& input, TextOutput& table, TextOutput& console, std::string_view base_name)
{
    table.put(fix_by_hand_note);
    table.put(base_name);
    table.put(head_suffix);

    // Rows are labelled in the order they are stored, the first 255.
    for (int y = picture_side - 1; y >= 0; --y) {
        unsigned char row[row_bytes];
        const std::size_t stored = input.read(row, row_bytes);
        const RowEnds ends(y);
        char* at = table.room<row_room>();
        for (std::size_t i = 0; i < stored; ++i) {
            const unsigned selected = selected_pixels[row[i]];
            if (selected != 0)
                at = put_byte_entries(at, i * pixels_per_byte, ends, selected);
        }
        table.commit(at);
        if (stored < row_bytes) {
            console.put(input.failed() ? cannot_read : end_of_input_message);
            return false;
        }
    }
    table.put(closing_line);
    return true;
}

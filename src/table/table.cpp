#include "table/table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bitmap/header.h"
#include "bitmap/messages.h"
#include "table/format.h"

namespace {

// The Shift-JIS bytes, taken at compile time so that only they are in the program.
constexpr std::string_view end_of_input_text = messages::end_of_input.shift_jis;
constexpr std::string_view cannot_read_text = messages::cannot_read.shift_jis;

using table_format::pixels_per_byte;
constexpr unsigned byte_values = 256;
constexpr unsigned char no_pixel_selected = 0xFF;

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

// Copies a block of fixed size with the compiler's own inline code on every
// system: the MS-DOS program's memcpy is a call of a string instruction.
template <std::size_t size>
void copy_fixed(void* to, const void* from)
{
    __builtin_memcpy(to, from, size);
}

// An entry line is written as two stores of fixed size: the start for its
// column, "{%3d", and the end for its row, ",%3d},\r\n". Only the end of the
// last column of a byte, ",%d},\r\n", may be shorter than its store.
using ColumnStart = std::array<char, 4>;
using RowEnd = std::uint64_t;
constexpr std::array<char, 4> entry_close = {'}', ',', TextOutput::line_end[0], TextOutput::line_end[1]};
constexpr std::size_t three_columns = 3;
// The stores hold the widest entry exactly: a start of '{' and three columns;
// an end of ',', three columns and entry_close, which takes the whole line
// end. Every coordinate fits in three columns.
static_assert(TextOutput::line_end.size() == 2 && entry_close.size() == 2 + TextOutput::line_end.size());
static_assert(sizeof(ColumnStart) == 1 + three_columns);
static_assert(sizeof(RowEnd) == 1 + three_columns + entry_close.size());
static_assert(picture_side <= 1000);
constexpr std::size_t entry_room = sizeof(ColumnStart) + sizeof(RowEnd);
constexpr std::size_t byte_room = entry_room * pixels_per_byte;
constexpr std::size_t row_room = byte_room * row_size;
// The widest unpadded y, and so the most digits of the shorter end.
constexpr std::size_t y_digits = 3;

// "{  0" to "{255", made at compile time.
constexpr auto column_starts = [] {
    std::array<ColumnStart, picture_side> starts{};
    for (std::size_t x = 0; x < starts.size(); ++x) {
        starts[x][0] = '{';
        put_three_columns(&starts[x][1], static_cast<int>(x));
    }
    return starts;
}();

// For every stored byte, where the entry of each of its pixels goes, from the
// start of the byte's entries. A pixel that is not selected has its entry
// written all the same, where the next selected pixel's entry goes, which
// overwrites it, or just past the byte's entries: a byte takes eight entries'
// stores whatever its pattern, with no branch per pixel.
constexpr auto entry_offsets = [] {
    std::array<std::array<unsigned char, pixels_per_byte>, byte_values> offsets{};
    for (std::size_t stored = 0; stored < offsets.size(); ++stored) {
        std::size_t selected = 0;
        for (std::size_t x = 0; x < pixels_per_byte; ++x) {
            offsets[stored][x] = static_cast<unsigned char>(selected * entry_room);
            if ((stored & 0x80u >> x) == 0)
                ++selected;
        }
    }
    return offsets;
}();

// The size of every stored byte's entries, by the digits of the unpadded y
// (the table for 1, 2 and 3 digits).
constexpr auto entries_sizes = [] {
    std::array<std::array<unsigned char, byte_values>, y_digits> sizes{};
    for (std::size_t digits = 1; digits <= y_digits; ++digits)
        for (std::size_t stored = 0; stored < byte_values; ++stored) {
            const bool last_selected = (stored & 1u) == 0;
            const std::size_t last_entry = sizeof(ColumnStart) + 1 + digits + entry_close.size();
            sizes[digits - 1][stored] = static_cast<unsigned char>(entry_offsets[stored][pixels_per_byte - 1] +
                                                                   (last_selected ? last_entry : 0));
        }
    return sizes;
}();
static_assert(entries_sizes[y_digits - 1][0] == byte_room, "a byte's eight entries fill its room exactly");
// A stored 0 puts each entry furthest on; every other byte, no further.
static_assert(entry_offsets[0][pixels_per_byte - 1] + entry_room == byte_room,
              "every store for a byte's entries falls within its room");

// The ends of the entry lines of one row.
struct RowEnds {
    RowEnd padded;
    RowEnd unpadded;
    // The size of every stored byte's entries in this row.
    const std::array<unsigned char, byte_values>* sizes;
};

// Makes the ends of the entry lines of the row labelled y (0 to 255), once
// per row.
RowEnds row_ends(int y)
{
    std::array<char, sizeof(RowEnd)> padded{};
    char* at = padded.data();
    *at++ = ',';
    at = put_three_columns(at, y);
    copy_fixed<entry_close.size()>(at, entry_close.data());

    std::array<char, sizeof(RowEnd)> unpadded{};
    at = unpadded.data();
    *at++ = ',';
    char* const digits_end = put_digits(at, y);
    copy_fixed<entry_close.size()>(digits_end, entry_close.data());

    RowEnds ends{};
    copy_fixed<sizeof(RowEnd)>(&ends.padded, padded.data());
    copy_fixed<sizeof(RowEnd)>(&ends.unpadded, unpadded.data());
    ends.sizes = &entries_sizes[static_cast<std::size_t>(digits_end - at) - 1];
    return ends;
}

// Writes the eight entries of a stored 0, whose column starts are the eight
// at starts; gives their end, at most byte_room on.
char* put_every_entry(char* at, const ColumnStart* starts, const RowEnds& ends)
{
    const RowEnd padded = ends.padded;
    for (std::size_t x = 0; x < pixels_per_byte - 1; ++x) {
        copy_fixed<sizeof(ColumnStart)>(&at[x * entry_room], &starts[x]);
        copy_fixed<sizeof(RowEnd)>(&at[x * entry_room + sizeof(ColumnStart)], &padded);
    }
    const std::size_t last = (pixels_per_byte - 1) * entry_room;
    copy_fixed<sizeof(ColumnStart)>(&at[last], &starts[pixels_per_byte - 1]);
    copy_fixed<sizeof(RowEnd)>(&at[last + sizeof(ColumnStart)], &ends.unpadded);
    return at + (*ends.sizes)[0];
}

// Writes the entries of the selected pixels of one stored byte, whose column
// starts are the eight at starts; gives their end, at most byte_room on, and
// stores nothing past that.
char* put_byte_entries(char* at, const ColumnStart* starts, unsigned stored, const RowEnds& ends)
{
    if (stored == 0)
        return put_every_entry(at, starts, ends);
    const RowEnd padded = ends.padded;
    const std::array<unsigned char, pixels_per_byte>& offsets = entry_offsets[stored];
    for (std::size_t x = 0; x < pixels_per_byte - 1; ++x) {
        copy_fixed<sizeof(RowEnd)>(&at[offsets[x] + sizeof(ColumnStart)], &padded);
        copy_fixed<sizeof(ColumnStart)>(&at[offsets[x]], &starts[x]);
    }
    const std::size_t last = offsets[pixels_per_byte - 1];
    copy_fixed<sizeof(RowEnd)>(&at[last + sizeof(ColumnStart)], &ends.unpadded);
    copy_fixed<sizeof(ColumnStart)>(&at[last], &starts[pixels_per_byte - 1]);
    return at + (*ends.sizes)[stored];
}

} // namespace

bool write_table(BitmapInput& input, TextOutput& table, TextOutput& console, std::string_view base_name)
{
    table.put(table_format::note);
    table.put(base_name);
    table.put(table_format::head_suffix);

    // Rows are labelled in the order they are stored, the first 255.
    for (int y = picture_side - 1; y >= 0; --y) {
        std::array<unsigned char, row_size> row;
        const std::size_t stored = input.read(row.data(), row.size());
        // Past an early end, bytes that select nothing.
        if (stored < row.size())
            std::memset(row.data() + stored, no_pixel_selected, row.size() - stored);
        const RowEnds ends = row_ends(y);
        char* at = table.room<row_room>();
        for (std::size_t i = 0; i < row.size(); ++i)
            if (row[i] != no_pixel_selected)
                at = put_byte_entries(at, &column_starts[i * pixels_per_byte], row[i], ends);
        table.commit(at);
        if (stored < row.size()) {
            console.put(input.failed() ? cannot_read_text : end_of_input_text);
            return false;
        }
    }
    table.put(table_format::closing_line);
    return true;
}

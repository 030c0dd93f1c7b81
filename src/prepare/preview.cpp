#include "prepare/preview.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "bitmap/header.h"

namespace {

// A character cell shows 4 x 8 pixels as four quarters of 2 x 4 pixels, so
// that the square keeps its shape in a terminal, whose cells are about twice
// as high as wide: 64 columns and 32 lines in all.
constexpr int quarter_width = 2;
constexpr int quarter_height = 4;
constexpr int cell_width = 2 * quarter_width;
constexpr int cell_height = 2 * quarter_height;
constexpr int columns = picture_side / cell_width;
constexpr int lines = picture_side / cell_height;
static_assert(columns * cell_width == picture_side && lines * cell_height == picture_side);

// The block for each set of inked quarters: bit 0 the upper left, bit 1 the
// upper right, bit 2 the lower left, bit 3 the lower right.
constexpr std::array<std::string_view, 16> blocks = {
    " ", "▘", "▝", "▀", "▖", "▌", "▞", "▛", "▗", "▚", "▐", "▜", "▄", "▙", "▟", "█",
};

// The rows are labelled every 64 pixels, the columns above the frame.
constexpr int label_step = 64;
constexpr std::string_view label_room = "    ";

struct Corner {
    int left;
    int top;
};

// Whether the pixel (x, y), row 0 at the top, is ink; a pixel past the end
// of pixel_rows is paper. Cannot fail.
bool inked(std::span<const unsigned char> pixel_rows, int x, int y)
{
    const std::size_t at = static_cast<std::size_t>(picture_side - 1 - y) * row_size + static_cast<std::size_t>(x / 8);
    return at < pixel_rows.size() && at < pixel_data_size && (pixel_rows[at] & (0x80u >> (x % 8))) == 0;
}

// A quarter is inked when any of its pixels is, so that a line one pixel
// thin still shows. Cannot fail.
bool quarter_inked(std::span<const unsigned char> pixel_rows, Corner corner)
{
    for (int y = corner.top; y < corner.top + quarter_height; ++y)
        for (int x = corner.left; x < corner.left + quarter_width; ++x)
            if (inked(pixel_rows, x, y))
                return true;
    return false;
}

// The frame's top or bottom edge, between the corners left and right.
// Cannot fail.
std::string frame_line(std::string_view left, std::string_view right)
{
    std::string line(label_room);
    line += left;
    for (int column = 0; column < columns; ++column)
        line += "─";
    line += right;
    line += '\n';
    return line;
}

// The column numbers above the frame. Cannot fail.
std::string column_labels()
{
    std::string labels(label_room.size() + 1 + columns, ' ');
    for (int x = 0; x < picture_side; x += label_step) {
        const std::string label = std::to_string(x);
        labels.replace(label_room.size() + 1 + static_cast<std::size_t>(x / cell_width), label.size(), label);
    }
    const std::string last = std::to_string(picture_side - 1);
    labels.replace(labels.size() - last.size(), last.size(), last);
    return labels + '\n';
}

} // namespace

void write_preview(std::span<const unsigned char> pixel_rows, std::FILE* out)
{
    std::string text = column_labels();
    text += frame_line("┌", "┐");
    for (int line = 0; line < lines; ++line) {
        const int top = line * cell_height;
        std::string label = top % label_step == 0 ? std::to_string(top) : std::string();
        text += std::string(label_room.size() - 1 - label.size(), ' ') + label + " │";
        for (int column = 0; column < columns; ++column) {
            const int left = column * cell_width;
            const unsigned quarters =
                (quarter_inked(pixel_rows, {left, top}) ? 1u : 0u) |
                (quarter_inked(pixel_rows, {left + quarter_width, top}) ? 2u : 0u) |
                (quarter_inked(pixel_rows, {left, top + quarter_height}) ? 4u : 0u) |
                (quarter_inked(pixel_rows, {left + quarter_width, top + quarter_height}) ? 8u : 0u);
            text += blocks[quarters];
        }
        text += "│\n";
    }
    text += frame_line("└", "┘");
    text += "Each character: 4 x 8 pixels; a quarter is inked when any of its 2 x 4 is.\n";
    (void)std::fputs(text.c_str(), out);
}

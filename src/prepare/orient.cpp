/*
 * Reduces EXIF orientations and the rotation and flip options to one form, a Turn: an optional
 * transpose, then mirrors along the resulting axes. Turns can thus be joined or used to size a
 * result without touching pixels. Only the copying step moves pixels, in a single pass however
 * many turns were joined.
 */
#include "prepare/orient.h"

#include <cstring>
#include <utility>

namespace prepare {

Turn upright_turn(int orientation)
{
    switch (orientation) {
    case 2: return {false, true, false};
    case 3: return {false, true, true};
    case 4: return {false, false, true};
    case 5: return {true, false, false};
    case 6: return {true, true, false};
    case 7: return {true, true, true};
    case 8: return {true, false, true};
    default: return {};
    }
}

Turn then(Turn first, Turn second)
{
    // A transpose carries the mirrors before it across the diagonal.
    const bool x = second.transpose ? first.mirror_y : first.mirror_x;
    // Two quarter turns {true, true, false} give x false and y true here, then {false, true,
    // true}: a half turn.
    const bool y = second.transpose ? first.mirror_x : first.mirror_y;
    return {first.transpose != second.transpose, x != second.mirror_x, y != second.mirror_y};
}

Turn options_turn(const Options& options)
{
    Turn turn;
    switch (options.rotate_degrees) {
    case 90: turn = {true, true, false}; break;
    case 180: turn = {false, true, true}; break;
    case 270: turn = {true, false, true}; break;
    default: break;
    }
    // The flips follow the rotation, so a second mirror on an axis cancels the first: 180 with
    // flip_horizontal leaves only mirror_y.
    turn.mirror_x = turn.mirror_x != options.flip_horizontal;
    turn.mirror_y = turn.mirror_y != options.flip_vertical;
    return turn;
}

Dimensions turned_size(Dimensions size, Turn turn)
{
    return turn.transpose ? Dimensions{size.height, size.width} : size;
}

Picture turned(const Picture& picture, Turn turn, std::vector<std::uint8_t>& into)
{
    if (!turn.transpose && !turn.mirror_x && !turn.mirror_y)
        return picture;
    const std::uint32_t w = picture.width;
    const std::uint32_t h = picture.height;
    const Dimensions size = turned_size({w, h}, turn);
    // The source pixels must not lie in into, which is resized and overwritten while they are
    // read.
    into.resize(std::size_t{w} * h * 4);
    for (std::uint32_t sy = 0; sy < h; ++sy)
        for (std::uint32_t sx = 0; sx < w; ++sx) {
            std::uint32_t x = turn.transpose ? sy : sx;
            std::uint32_t y = turn.transpose ? sx : sy;
            // Mirrors use the turned size: for 3 x 2 under {true, true, false}, source (0, 0)
            // lands at (1, 0) of 2 x 3.
            x = turn.mirror_x ? size.width - 1 - x : x;
            y = turn.mirror_y ? size.height - 1 - y : y;
            std::memcpy(&into[(std::size_t{y} * size.width + x) * 4], picture.rgba + (std::size_t{sy} * w + sx) * 4, 4);
        }
    return {size.width, size.height, into.data()};
}

Picture orient(const Picture& picture, const Options& options, std::vector<std::uint8_t>& into)
{
    return turned(picture, options_turn(options), into);
}

} // namespace prepare

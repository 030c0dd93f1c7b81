#include "prepare/orient.h"

#include <cstring>

namespace prepare {

Picture orient(const Picture& picture, const Options& options, std::vector<std::uint8_t>& into)
{
    const int degrees = options.rotate_degrees;
    if (degrees == 0 && !options.flip_horizontal && !options.flip_vertical)
        return picture;
    const std::uint32_t w = picture.width;
    const std::uint32_t h = picture.height;
    const bool across = degrees == 90 || degrees == 270;
    const std::uint32_t width = across ? h : w;
    const std::uint32_t height = across ? w : h;
    into.resize(std::size_t{w} * h * 4);
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint32_t y = options.flip_vertical ? height - 1 - row : row;
        for (std::uint32_t column = 0; column < width; ++column) {
            const std::uint32_t x = options.flip_horizontal ? width - 1 - column : column;
            // The source pixel that lands at (x, y) of the turned picture.
            std::uint32_t sx = x;
            std::uint32_t sy = y;
            if (degrees == 90) {
                sx = y;
                sy = h - 1 - x;
            } else if (degrees == 180) {
                sx = w - 1 - x;
                sy = h - 1 - y;
            } else if (degrees == 270) {
                sx = w - 1 - y;
                sy = x;
            }
            std::memcpy(&into[(std::size_t{row} * width + column) * 4], picture.rgba + (std::size_t{sy} * w + sx) * 4,
                        4);
        }
    }
    return {width, height, into.data()};
}

} // namespace prepare

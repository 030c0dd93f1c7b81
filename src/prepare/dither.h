// Turning the luminance of each pixel into ink or paper: a plain threshold,
// or one of the dithering methods, every one in integers so that the command
// line and the page give the same bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "prepare/prepare.h"

namespace prepare {

// The levels the methods compare with: the one below which a pixel is ink,
// and white's, which is never ink.
struct InkLevels {
    std::uint32_t threshold;
    std::uint32_t white;
};

// Marks ink[i] for each level[i] (0 for black to levels.white for white) of
// a target.width x target.height picture, rows from the top: a pixel is ink
// when its level is below levels.threshold, with method the error or the
// matrix taken into account; a white pixel is never ink. Cannot fail but by
// running out of memory.
void to_ink(const std::vector<std::uint32_t>& level, Dimensions target, Dither method, InkLevels levels,
            std::vector<std::uint8_t>& ink);

} // namespace prepare

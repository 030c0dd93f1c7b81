// Turning and mirroring a picture before it is scaled: --rotate and --flip,
// and the turn that stands a picture upright by its EXIF orientation.
#pragma once

#include <cstdint>
#include <vector>

#include "prepare/prepare.h"

namespace prepare {

// The picture turned clockwise by degrees (0, 90, 180 or 270), then
// mirrored left to right with flip_horizontal and top to bottom with
// flip_vertical: its pixels held in into when it changes, the picture
// itself when not. Cannot fail but by running out of memory.
Picture orient(const Picture& picture, const Options& options, std::vector<std::uint8_t>& into);

// The picture under turn: its pixels held in into when it changes, the
// picture itself when not. Cannot fail but by running out of memory.
Picture turned(const Picture& picture, Turn turn, std::vector<std::uint8_t>& into);

// The turn that stands a picture stored under an orientation (EXIF's, 1 to
// 8) upright. Cannot fail.
Turn upright_turn(int orientation);

// The turn of first, then second. Cannot fail.
Turn then(Turn first, Turn second);

// The turn of options' rotation and flips. Cannot fail.
Turn options_turn(const Options& options);

// The size of a picture of size after turn. Cannot fail.
Dimensions turned_size(Dimensions size, Turn turn);

} // namespace prepare

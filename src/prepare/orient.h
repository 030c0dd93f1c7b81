// Turning and mirroring a picture before it is scaled: --rotate and --flip.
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

} // namespace prepare

// Windows icons and cursors: a directory of pictures of one drawing at
// several sizes, each a PNG file or a BMP's information header and pixels
// (src/decode/bmp.h), of which the one with the most pixels is read.
//
//   header     reserved u16 (0), type u16 (1 icon, 2 cursor), count u16;
//   entries    16 bytes each: width u8 and height u8 (0 for 256), colours
//              u8, reserved u8, planes u16 and bits u16 (a cursor's hot
//              spot), size u32 and offset u32 of the picture in the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace prepare {

struct IconEntry {
    std::span<const std::uint8_t> bytes;
    bool png = false;
    bool cursor = false;
    std::uint32_t count = 0;
};

// Finds the entry of the icon or cursor in file with the most pixels (the
// most bits among those). Fails with false and problem set, completing
// "an icon ", when the directory is broken or the entry lies outside the
// file.
bool pick_icon_entry(std::span<const std::uint8_t> file, IconEntry& entry, std::string& problem);

} // namespace prepare

// BMP files read by stb_image, built here with its BMP reader alone.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace prepare {

struct BmpInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // For the report: "1 bit, V5 header, top-down".
    std::string kind;
    // Why reading failed, in stb_image's words, or the kind not read.
    std::string failure;
    // A kind of BMP that is not read at all (compressed ones).
    bool unsupported = false;
};

// Reads the dimensions and kind of the BMP in bytes without decoding it;
// fails with false and info.failure set when stb_image does not take it.
bool bmp_info(std::span<const std::uint8_t> bytes, BmpInfo& info);

// Decodes the BMP into rgba, info.width x info.height pixels of 4 bytes;
// fails with false and info.failure set, also when the file is too short
// for the rows its header declares.
bool bmp_decode(std::span<const std::uint8_t> bytes, std::uint8_t* rgba, BmpInfo& info);

} // namespace prepare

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
    // Decoding failed for want of memory.
    bool out_of_memory = false;
};

// Reads the dimensions and kind of the BMP in bytes without decoding it;
// fails with false and info.failure set when stb_image does not take it.
bool bmp_info(std::span<const std::uint8_t> bytes, BmpInfo& info);

// Decodes the BMP into info.width x info.height pixels of 4 bytes, RGBA,
// given by malloc() for the caller to free(); fails with nullptr and
// info.failure or info.out_of_memory set, also when the file is too short
// for the rows its header declares.
std::uint8_t* bmp_decode(std::span<const std::uint8_t> bytes, BmpInfo& info);

} // namespace prepare

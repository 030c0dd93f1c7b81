// Writes the fuzzer's seed corpus into the folder given: a correct bitmap, a
// truncated one, a compressed one and an empty file, each after four bytes
// that say no fault; and the correct one with a table write failing part way,
// with the table's close failing, and with a read failing in the pixels.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/fixtures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bmptable_fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    // Pixels of both entry formats, in the first and the last row stored.
    const std::string correct = TestBitmap{}.select(0, 255).select(14, 9).select(15, 9).select(255, 0).bytes();
    // The fault byte and the 24-bit count that go before the bitmap.
    const auto faults = [](char bits, unsigned count) {
        return std::string{bits, static_cast<char>(count & 0xFF), static_cast<char>(count >> 8 & 0xFF),
                           static_cast<char>(count >> 16 & 0xFF)};
    };
    const std::string none = faults(0, 0);
    const struct {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"correct.bmp", none + correct},
        {"truncated.bmp", none + correct.substr(0, 62 + 32 * 100 + 5)},
        {"compressed.bmp", none + TestBitmap{.bit_count = 8, .compression = 1}.bytes()},
        {"empty.bmp", none},
        {"write-fails.bmp", faults(1, 100) + correct},
        {"close-fails.bmp", faults(2, 0) + correct},
        {"read-fails.bmp", faults(4, 62 + 32 * 10) + correct},
    };
    for (const auto& seed : seeds) {
        std::ofstream file(folder / seed.name, std::ios::binary);
        file << seed.bytes;
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}

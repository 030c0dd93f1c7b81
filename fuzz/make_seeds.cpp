// Writes the fuzzer's seed corpus into the folder given: a correct bitmap, a
// truncated one, a compressed one and an empty file.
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
    const struct {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"correct.bmp", correct},
        {"truncated.bmp", correct.substr(0, 62 + 32 * 100 + 5)},
        {"compressed.bmp", TestBitmap{.bit_count = 8, .compression = 1}.bytes()},
        {"empty.bmp", ""},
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

// Runs the program on every file of a public BMP test suite (bitmaps of every
// kind, valid and broken, none of them 256 x 256 1-bit): each run must end
// with a status, report the header values it read, and give status 0 exactly
// when the table came out whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

// The little-endian field of width bytes at offset, missing bytes as zero.
std::uint32_t field(const std::string& file, std::size_t offset, std::size_t width)
{
    std::uint32_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | (offset + i < file.size() ? static_cast<unsigned char>(file[offset + i]) : 0u);
    return value;
}

class BmpSuite : public EndToEnd {};

} // namespace

TEST_F(BmpSuite, EveryFileEndsWithAStatusAndItsReport)
{
    const fs::path suite = BMPSUITE_PATH;
    if (!fs::is_directory(suite))
        GTEST_SKIP() << "no BMP suite at " << suite;

    std::vector<fs::path> files;
    for (const char* group : {"g", "q", "b", "x"})
        for (const fs::directory_entry& entry : fs::directory_iterator(suite / group))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        const std::string bitmap = read_file(path);
        const std::string base_name = path.stem().string();
        write_file(base_name + ".BMP", bitmap);

        const ProgramRun result = run("\"" + base_name + "\"");
        ASSERT_TRUE(result.status == 0 || result.status == 255) << "status " << result.status;

        const std::uint32_t compression = field(bitmap, 30, 4);
        const std::string report = "FILE NAME " + base_name + ".BMP\n" +
                                   "bcWidth : " + std::to_string(field(bitmap, 18, 4)) + "\n" +
                                   "bcHeight : " + std::to_string(field(bitmap, 22, 4)) + "\n" +
                                   "bcBitCount : " + std::to_string(field(bitmap, 28, 2)) + "\n" +
                                   "biCompression : " + std::to_string(compression) + "\n";
        EXPECT_TRUE(result.console.starts_with(dos_text(report))) << result.console;

        const bool whole = compression == 0 && bitmap.size() >= 62 + 8192;
        const std::string table = read_file(base_name + ".C");
        EXPECT_EQ(result.status, whole ? 0 : 255);
        EXPECT_EQ(table.ends_with("};\r\n"), whole);
        if (compression != 0) {
            EXPECT_EQ(table, "");
        }
    }
}

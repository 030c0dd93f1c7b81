// Runs the program on every file of a public BMP test suite (bitmaps of every
// kind, valid and broken, none of them 256 x 256 1-bit): each run must end
// with a status, report the header values it read, and give status 0 exactly
// when the table came out whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

class BmpSuite : public EndToEnd {};

} // namespace

TEST_F(BmpSuite, EveryFileEndsWithAStatusAndItsReport)
{
    const fs::path suite = BMPSUITE_PATH;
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

        const HeaderValues values = header_values_of(bitmap);
        EXPECT_TRUE(result.console.starts_with(header_report(base_name + ".BMP", values))) << result.console;

        const bool whole = values.compression == 0 && bitmap.size() >= 62 + 8192;
        const std::string table = read_file(base_name + ".C");
        EXPECT_EQ(result.status, whole ? 0 : 255);
        EXPECT_EQ(table.ends_with("};\r\n"), whole);
        if (values.compression != 0) {
            EXPECT_EQ(table, "");
        }
    }
}

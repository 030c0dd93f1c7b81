// The platform's replacement of a file by a new one, put in place whole.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "io/platform.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps CR LF pairs apart on Windows too. A file that cannot be opened reads as an
// empty string, so a missing target fails the comparison instead of throwing.
std::string read_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class Replacement : public testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        // The random number keeps test processes that run side by side out of each other's
        // folders.
        folder_ = fs::temp_directory_path() / ("bmptable-replacement-" + std::to_string(random()));
        fs::create_directories(folder_);
        target_ = (folder_ / "PIC.BMP").string();
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports a failed clean-up there instead of throwing out
        // of TearDown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // The names in the folder, so that a left-over new file shows.
    std::size_t entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    fs::path folder_;
    std::string target_;
};

} // namespace

TEST_F(Replacement, KeepingWhatIsThereRefusesAFileThatCameMeanwhile)
{
    const platform::Handle file = platform::create_replacement(target_.c_str(), nullptr);
    ASSERT_NE(file, platform::no_file);
    ASSERT_TRUE(platform::write_all(file, "new", 3));
    // Another program makes the file after the check and before the commit.
    write_file(target_, "theirs");
    // Cleared first, so that a stale EEXIST from an earlier call cannot satisfy the check below.
    errno = 0;
    EXPECT_FALSE(platform::commit_replacement(file, target_.c_str(), platform::Existing::keep));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_file(target_), "theirs");
    // One entry means that the refused commit has also removed the new file, under whatever name
    // it was being written.
    EXPECT_EQ(entries(), 1u);
}

TEST_F(Replacement, PutsTheNewFileInPlaceWhole)
{
    // The order matters: keep needs a folder without the target, and replace then meets the file
    // that the first pass left.
    for (const platform::Existing existing : {platform::Existing::keep, platform::Existing::replace}) {
        const platform::Handle file = platform::create_replacement(target_.c_str(), nullptr);
        ASSERT_NE(file, platform::no_file);
        ASSERT_TRUE(platform::write_all(file, "new", 3));
        EXPECT_TRUE(platform::commit_replacement(file, target_.c_str(), existing));
        EXPECT_EQ(read_file(target_), "new");
        EXPECT_EQ(entries(), 1u);
    }
}

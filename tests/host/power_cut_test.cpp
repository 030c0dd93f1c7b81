// A power cut seconds after a successful run, on ext4 as Debian makes it:
// an image on a loop device, cut by ext4's shutdown call without writing its
// journal out (as fstests simulates a crash), checked and mounted again. What
// was replaced must be the old file or the new one, whole: bmptable's
// BASE.C, which a user may have finished by hand, and bmptable-prepare's
// BASE.BMP replaced with --force.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "support/fixtures.h"
#include "support/posix_host.h"

namespace fs = std::filesystem;

namespace {

// ext4's shutdown call, as <linux/ext4.h> numbers it, and its way of
// stopping as a power cut does: nothing more reaches the disk, not even the
// journal.
constexpr unsigned long ext4_shutdown = _IOR('X', 125, std::uint32_t);
constexpr std::uint32_t without_journal_flush = 2;

// The journal is committed every second (mount option commit=1) rather than
// every five, so that two seconds are enough for a run's names to reach the
// disk; the cut comes then, before the kernel's own write-back.
constexpr std::chrono::seconds until_the_cut{2};

class PowerCut : public PosixHost {
protected:
    void SetUp() override
    {
        PosixHost::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "not root: mounting a file system image needs root";
        if (!fs::exists("/dev/loop-control"))
            GTEST_SKIP() << "no loop devices here (/dev/loop-control)";
        SKIP_UNLESS_INSTALLED(tools::e2fsprogs);
        fs::create_directory("disk");
        ASSERT_EQ(shell_status("truncate -s 16M disk.img && mkfs.ext4 -q -F disk.img"), 0);
        if (!mount())
            GTEST_SKIP() << "mount refused an ext4 image on a loop device";
    }

    void TearDown() override
    {
        if (mounted_)
            (void)shell_status("umount disk");
        PosixHost::TearDown();
    }

    bool mount()
    {
        mounted_ = shell_status("mount -o loop,commit=1 disk.img disk 2> /dev/null") == 0;
        return mounted_;
    }

    // Cuts the power to the image, checks it and mounts it again.
    void cut_and_recover()
    {
        const int folder = open("disk", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(folder, 0);
        std::uint32_t how = without_journal_flush;
        const int cut = ioctl(folder, ext4_shutdown, &how);
        const int error = errno;
        close(folder);
        ASSERT_EQ(cut, 0) << "the shutdown call failed: " << std::strerror(error);
        ASSERT_EQ(shell_status("umount disk"), 0);
        mounted_ = false;
        // 0: nothing to mend; 1: mended.
        const int checked = shell_status("e2fsck -fy disk.img > /dev/null 2>&1");
        ASSERT_TRUE(checked == 0 || checked == 1) << "e2fsck ended with " << checked;
        ASSERT_TRUE(mount());
    }

private:
    bool mounted_ = false;
};

} // namespace

TEST_F(PowerCut, AfterARunLeavesTheOldFileOrTheNewOneWhole)
{
    const std::string earlier_table = "an earlier table, finished by hand\r\n";
    const std::string bitmap = TestBitmap{.pixels = std::string(8192, '\0')}.bytes();
    const std::string table = table_file("disk/PIC", expected_entries(std::string(8192, '\0')));
    write_file("disk/PIC.BMP", bitmap);
    write_file("disk/PIC.C", earlier_table);
#ifdef PREPARE_PATH
    // The bitmap bmptable-prepare makes of the example, made off the image.
    const std::string prepare = "\"" PREPARE_PATH "\" --quiet --force \"" EXAMPLES_PATH "/FUJI.BMP\" ";
    ASSERT_EQ(shell_status(prepare + "PREPARED"), 0);
    const std::string prepared = read_file("PREPARED.BMP");
    const std::string earlier_bitmap = example_bitmap().bytes();
    write_file("disk/OUT.BMP", earlier_bitmap);
#endif
    sync();

    EXPECT_EQ(run("disk/PIC").status, 0);
#ifdef PREPARE_PATH
    EXPECT_EQ(shell_status(prepare + "disk/OUT"), 0);
#endif
    std::this_thread::sleep_for(until_the_cut);
    cut_and_recover();

    const std::string kept_table = read_file("disk/PIC.C");
    EXPECT_TRUE(kept_table == earlier_table || kept_table == table)
        << "BASE.C is neither table: " << kept_table.size() << " bytes";
#ifdef PREPARE_PATH
    const std::string kept_bitmap = read_file("disk/OUT.BMP");
    EXPECT_TRUE(kept_bitmap == earlier_bitmap || kept_bitmap == prepared)
        << "BASE.BMP is neither bitmap: " << kept_bitmap.size() << " bytes";
#else
    std::printf("skipped: bmptable-prepare is not built here\n");
#endif
}

// BMPTABLE.COM in DOSBox against the Linux program: many bitmaps in one DOSBox
// session, each giving the Linux program's console, table file and status,
// and what only DOS has: a full FAT disk and DOS path names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status;
    std::string console;
    std::optional<std::string> table; // none: no PIC.C file
};

// What the folder's PIC.C and the console and status files say.
Outcome outcome_in(const fs::path& folder, int status)
{
    const fs::path table = folder / "PIC.C";
    return {status, read_file(folder / "CONSOLE.OUT"),
            fs::is_regular_file(table) ? std::optional(read_file(table)) : std::nullopt};
}

// Runs the Linux program with the word PIC in folder.
Outcome linux_run(const fs::path& folder)
{
    const int status = shell_status("cd \"" + folder.string() + "\" && \"" LINUX_BMPTABLE_PATH "\" PIC > CONSOLE.OUT");
    return outcome_in(folder, status);
}

// The command for a system tool of dosfstools: mkfs.fat and fsck.fat live in
// /usr/sbin, off the PATH of most users.
std::string system_tool(const std::string& name)
{
    const std::string in_sbin = "/usr/sbin/" + name;
    return shell_status("command -v " + name + " > /dev/null") != 0 && fs::exists(in_sbin) ? in_sbin : name;
}

std::string every_pixel() { return TestBitmap{.pixels = std::string(8192, '\0')}.bytes(); }

// One folder's set-up: PIC.BMP's bytes, or none, and what may stand in the
// way of a file.
struct Case {
    std::string what;
    std::optional<std::string> bitmap;
    bool bitmap_is_folder = false;
    bool table_is_folder = false;
    bool earlier_table = false; // a PIC.C from an earlier run
};

void set_up(const fs::path& folder, const Case& c)
{
    fs::create_directory(folder);
    if (c.bitmap)
        write_file(folder / "PIC.BMP", *c.bitmap);
    if (c.bitmap_is_folder)
        fs::create_directory(folder / "PIC.BMP");
    if (c.table_is_folder)
        fs::create_directory(folder / "PIC.C");
    if (c.earlier_table)
        write_file(folder / "PIC.C", dos_text("{  1,  1},\n"));
}

std::vector<Case> cases()
{
    const std::string plain = TestBitmap{}.bytes();
    std::vector<Case> list = {
        {"no pixel", plain},
        {"every pixel", every_pixel()},
        {"the first byte 0x7F", TestBitmap{.pixels = '\x7f' + std::string(8191, '\xff')}.bytes()},
        {"the last byte 0xFE", TestBitmap{.pixels = std::string(8191, '\xff') + '\xfe'}.bytes()},
        {"three pixels", example_bitmap().bytes()},
        {"ends after the colour table", plain.substr(0, 62)},
        {"ends in a row", plain.substr(0, 62 + 40)},
        {"ends in the width field", plain.substr(0, 20)},
        {"empty", ""},
        {"longer than its pixels", plain + std::string(10000, '\0')},
        {"compressed", TestBitmap{.bit_count = 8, .compression = 1}.bytes()},
        {"rows after a V5 header", TestBitmap{.data_offset = 138}.bytes()},
        {"4-bit, 255 wide", TestBitmap{.width = 255, .bit_count = 4}.bytes()},
        {"the bundled example", read_file(fs::path(EXAMPLES_PATH) / "FUJI.BMP")},
        {"no bitmap", std::nullopt},
        {"a folder as the bitmap", std::nullopt, true},
        {"a folder as the table", plain, false, true},
        {"an earlier table replaced", example_bitmap().bytes(), false, false, true},
        {"an earlier table kept: compressed", TestBitmap{.bit_count = 8, .compression = 1}.bytes(), false, false,
         true},
        {"an earlier table kept: ends in a row", plain.substr(0, 62 + 40), false, false, true},
    };
    std::mt19937 random(12);
    std::string noise(8192, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    list.push_back({"random pixels", TestBitmap{.pixels = noise}.bytes()});

    std::vector<fs::path> suite_files;
    for (const char* group : {"g", "q", "b", "x"})
        for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(BMPSUITE_PATH) / group))
            suite_files.push_back(entry.path());
    std::sort(suite_files.begin(), suite_files.end());
    for (const fs::path& file : suite_files)
        list.push_back({"BMP suite " + file.string(), read_file(file)});
    return list;
}

// The folder of case i for one of the programs, an 8.3 name.
std::string case_folder(char program, std::size_t i)
{
    const std::string number = std::to_string(i);
    return program + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number;
}

class DosProgram : public EndToEnd {};

} // namespace

TEST_F(DosProgram, GivesTheLinuxProgramsBytesOnEveryKindOfBitmap)
{
    const std::vector<Case> all = cases();
    std::string folders;
    for (std::size_t i = 0; i < all.size(); ++i) {
        set_up(case_folder('D', i), all[i]);
        set_up(case_folder('L', i), all[i]);
        folders += " --in " + case_folder('D', i);
    }
    ASSERT_EQ(shell_status(BMPTABLE_RUNNER + folders + " \"" BMPTABLE_PATH "\" PIC"), 0);

    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].what);
        const fs::path dos_folder = case_folder('D', i);
        const Outcome dos = outcome_in(dos_folder, std::stoi(read_file(dos_folder / "STATUS.OUT")));
        const Outcome linux = linux_run(case_folder('L', i));
        EXPECT_EQ(dos.status, linux.status);
        EXPECT_EQ(dos.console, linux.console);
        EXPECT_EQ(dos.table.has_value(), linux.table.has_value());
        if (dos.table && linux.table) {
            EXPECT_EQ(first_difference(*dos.table, *linux.table), "");
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(dos_folder)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "PIC.BMP" || name == "PIC.C" || name == "CONSOLE.OUT" || name == "STATUS.OUT")
                << "left behind: " << name;
        }
    }
}

TEST_F(DosProgram, ATableThatDoesNotFitTheDiskFailsAndLeavesTheDiskSoundAndTheEarlierTable)
{
    SKIP_UNLESS_INSTALLED(tools::dosfstools) << "; it makes and checks the small disks";
    SKIP_UNLESS_INSTALLED(tools::mtools) << "; it puts the files on the small disks";
    const std::string mkfs = system_tool("mkfs.fat"), fsck = system_tool("fsck.fat"), mcopy = system_tool("mcopy"),
                      mdir = system_tool("mdir");
    // The table of every pixel, 782,990 bytes, is written 4,096 bytes at a
    // time. DOSBox 0.74 takes a write to a disk with no free cluster as whole
    // and puts its bytes over the root directory; the program must not try it.
    fs::create_directory("L");
    write_file("L/PIC.BMP", every_pixel());
    const Outcome linux = linux_run("L");
    ASSERT_TRUE(linux.table);
    const std::string earlier_table = dos_text("{  1,  1},\n");
    write_file("PIC.C", earlier_table);
    struct DiskCase {
        std::string what;
        int kilobytes;
        int sectors_per_cluster;
        std::optional<int> clusters_left; // free clusters once a file fills the rest; none: no such file
        bool earlier_table;
        bool table_fits;
    };
    const DiskCase disk_cases[] = {
        {"a floppy the table fills part way", 360, 2, std::nullopt, false, false},
        {"no free cluster at all", 360, 2, 0, true, false},
        {"8 KB clusters, one too few", 1440, 16, 95, true, false},
        // Every other block of 4,096 bytes goes in the rest of a cluster
        // already the file's, with no cluster free.
        {"8 KB clusters, just enough", 1440, 16, 96, true, true},
    };
    for (const DiskCase& c : disk_cases) {
        SCOPED_TRACE(c.what);
        const std::string make = mkfs + " -C DISK.IMG " + std::to_string(c.kilobytes) + " -s " +
                                 std::to_string(c.sectors_per_cluster) + " > /dev/null && " + mcopy +
                                 " -i DISK.IMG L/PIC.BMP ::PIC.BMP";
        fs::remove("DISK.IMG");
        ASSERT_EQ(shell_status(make), 0);
        std::vector<std::string> names = {"::/PIC.BMP"};
        if (c.earlier_table) {
            ASSERT_EQ(shell_status(mcopy + " -i DISK.IMG PIC.C ::PIC.C"), 0);
        }
        if (c.earlier_table || c.table_fits)
            names.push_back("::/PIC.C");
        if (c.clusters_left) {
            // fsck.fat ends with "N files, USED/ALL clusters".
            ASSERT_EQ(shell_status(fsck + " -n DISK.IMG | tail -n 1 | tr -c 0-9 ' ' > clusters.out"), 0);
            int files = 0, used = 0, all = 0;
            ASSERT_EQ(std::sscanf(read_file("clusters.out").c_str(), "%d %d %d", &files, &used, &all), 3);
            write_file("FILL.DAT", std::string(static_cast<std::size_t>((all - used - *c.clusters_left) *
                                                                        c.sectors_per_cluster * 512),
                                               '\0'));
            ASSERT_EQ(shell_status(mcopy + " -i DISK.IMG FILL.DAT ::FILL.DAT"), 0);
            names.push_back("::/FILL.DAT");
        }

        const int status = shell_status(BMPTABLE_RUNNER " --image DISK.IMG \"" BMPTABLE_PATH "\" PIC > console.out");
        ASSERT_EQ(shell_status(mcopy + " -n -i DISK.IMG ::PIC.C PIC.OUT 2> /dev/null || true"), 0);
        if (c.table_fits) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(read_file("console.out"), linux.console);
            EXPECT_EQ(first_difference(read_file("PIC.OUT"), *linux.table), "");
        } else {
            EXPECT_EQ(status, 255);
            EXPECT_EQ(read_file("console.out"), linux.console + dos_text("ファイルに書き込めません。\n"));
            if (c.earlier_table) {
                EXPECT_EQ(read_file("PIC.OUT"), earlier_table);
            }
        }
        fs::remove("PIC.OUT");
        // Nothing else of the run is left on the disk.
        std::sort(names.begin(), names.end());
        std::string listing;
        for (const std::string& name : names)
            listing += name + "\n";
        ASSERT_EQ(shell_status(mdir + " -b -i DISK.IMG :: | LC_ALL=C sort > listing.out"), 0);
        EXPECT_EQ(read_file("listing.out"), listing);
        EXPECT_EQ(shell_status(fsck + " -n DISK.IMG > fsck.out"), 0) << read_file("fsck.out");
    }
}

TEST_F(DosProgram, CtrlCRemovesThePendingTableButNotDuringItsRename)
{
    // BREAKAT.COM runs BMPTABLE.COM of the current folder as DOS with BREAK ON
    // would with Ctrl-C pressed as it makes the given call; DOSBox itself
    // looks for Ctrl-C only when a program reads the keyboard.
    write_file("PIC.BMP", every_pixel());
    fs::copy_file(BMPTABLE_PATH, "BMPTABLE.COM");
    fs::create_directory("L");
    write_file("L/PIC.BMP", every_pixel());
    const Outcome linux = linux_run("L");
    ASSERT_TRUE(linux.table);
    const std::string earlier_table = dos_text("{  1,  1},\n");
    struct BreakCase {
        std::string what;
        std::string call; // the function in hexadecimal and the count
        bool table_replaced;
    };
    const BreakCase break_cases[] = {
        {"at the opening of the bitmap, before any file is made", "3D 01", false},
        {"at a write of the table", "40 10", false},
        {"at the rename of the whole table, the earlier one deleted", "56 01", true},
    };
    for (const BreakCase& c : break_cases) {
        SCOPED_TRACE(c.what);
        write_file("PIC.C", earlier_table);
        const int status = shell_status(BMPTABLE_RUNNER " \"" BREAK_AT_PATH "\" " + c.call + " PIC > console.out");
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator("."))
            if (entry.path().extension() != ".out")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"BMPTABLE.COM", "L", "PIC.BMP", "PIC.C"}));
        if (c.table_replaced) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(first_difference(read_file("PIC.C"), *linux.table), "");
        } else {
            EXPECT_EQ(status, 255);
            EXPECT_EQ(read_file("PIC.C"), earlier_table);
        }
    }
}

TEST_F(DosProgram, TakesADirectoryPartWithEitherSlash)
{
    fs::create_directory("ART");
    write_file("ART/PIC.BMP", TestBitmap{}.select(15, 9).bytes());
    for (const std::string base_name : {"ART\\PIC", "ART/PIC"}) {
        SCOPED_TRACE(base_name);
        fs::remove("ART/PIC.C");
        const ProgramRun result = run("'" + base_name + "'");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.console, header_report(base_name + ".BMP"));
        EXPECT_EQ(read_file("ART/PIC.C"), table_file(base_name, "{ 15,9},\n"));
    }
}

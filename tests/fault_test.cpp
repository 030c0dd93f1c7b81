// The program in hostile surroundings: devices that refuse writes, files that
// are no files, and base names a user may really type. Each run must end with
// its exact console text and status, and a table is either whole or fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/fixtures.h"
#include "support/program_run.h"

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

const std::string cannot_open = "ファイルが開けません。\n";

// The console of a run on a correct bitmap; input_name is given as bytes,
// not converted.
std::string correct_report(const std::string& input_name)
{
    return dos_text("FILE NAME ") + input_name + dos_text("\n" + correct_header_values);
}

// The table file for base_name (bytes, not converted) with the given entry
// lines.
std::string table_file(const std::string& base_name, const std::string& entries)
{
    return dos_text(table_note) + base_name + dos_text("_table [][2]= {\n" + entries + "};\n");
}

class Faults : public EndToEnd {};

} // namespace

TEST_F(Faults, ABitmapThatIsADirectoryCannotBeOpened)
{
    fs::create_directory("PIC.BMP");
    const ProgramRun result = run("PIC");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dos_text(cannot_open));
    EXPECT_FALSE(fs::exists("PIC.C"));
}

TEST_F(Faults, ABitmapLongerThanItsPixelDataIsReadNoFurther)
{
    // Zero bytes after the pixel data would each select eight pixels.
    write_file("PIC.BMP", TestBitmap{}.select(255, 0).bytes() + std::string(10000, '\0'));
    const ProgramRun result = run("PIC");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, correct_report("PIC.BMP"));
    EXPECT_EQ(read_file("PIC.C"), table_file("PIC", "{255,0},\n"));
}

#ifndef _WIN32
TEST_F(Faults, ATableFileOnAFullDiskFails)
{
    // A small table fails only when it is flushed at the close; a table of
    // every pixel fills the output buffer and fails while it is written.
    for (const char pixel_byte : {'\xff', '\0'}) {
        SCOPED_TRACE(pixel_byte == '\0' ? "every pixel" : "no pixel");
        const std::string bitmap = TestBitmap{.pixels = std::string(8192, pixel_byte)}.bytes();
        write_file("PIC.BMP", bitmap);
        fs::remove("PIC.C");
        fs::create_symlink("/dev/full", "PIC.C");
        const ProgramRun result = run("PIC");
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.console, correct_report("PIC.BMP"));
    }
}

TEST_F(Faults, AnUnreadableBitmapCannotBeOpened)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads a file whatever its permissions";
    write_file("PIC.BMP", TestBitmap{}.bytes());
    fs::permissions("PIC.BMP", fs::perms::none);
    const ProgramRun result = run("PIC");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dos_text(cannot_open));
    EXPECT_FALSE(fs::exists("PIC.C"));
}

#ifdef __linux__
TEST_F(Faults, ABitmapWhoseReadsFailReadsAsEmpty)
{
    // Opening the program's own memory works, reading its first page fails
    // (EIO), whoever runs it; a failed read is the end of the input.
    fs::create_symlink("/proc/self/mem", "PIC.BMP");
    const ProgramRun result = run("PIC");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dos_text("FILE NAME PIC.BMP\nbcWidth : 0\nbcHeight : 0\nbcBitCount : 0\n"
                                       "biCompression : 0\n"
                                       "画像サイズが２５６×２５６じゃありません！\n"
                                       "モノクロじゃありません！\n"
                                       "画像データのオフセットが６２じゃありません！\n"
                                       "EOFです！\n"));
    EXPECT_EQ(read_file("PIC.C"), dos_text(table_note + "PIC_table [][2]= {\n"));
}
#endif

TEST_F(Faults, AConsoleThatRefusesWritesLeavesTheTableWhole)
{
    write_file("PIC.BMP", TestBitmap{}.select(0, 255).bytes());
    // A full device, and no console at all (standard output closed). The
    // timeout turns a hang into a failure.
    for (const char* console : {"> /dev/full", ">&-"}) {
        SCOPED_TRACE(console);
        fs::remove("PIC.C");
        EXPECT_EQ(shell_status("timeout 60 " + bmptable_command("PIC") + " " + console), 0);
        EXPECT_EQ(read_file("PIC.C"), table_file("PIC", "{  0,255},\n"));
    }
}

TEST_F(Faults, AConsoleWhoseReaderHasGoneLeavesTheTableAndTheStatus)
{
    // The console is a pipe whose reading end is closed before the program
    // starts, as when its reader has quit; the program is started with the
    // signal for such writes at its default, which ends a process.
    write_file("PIC.BMP", TestBitmap{}.select(0, 255).bytes());
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    std::string program = BMPTABLE_PATH;
    std::string base_name = "PIC";
    char* arguments[] = {program.data(), base_name.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, arguments, environ);
    close(pipe_ends[1]);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(spawned, 0);
    int result = 0;
    ASSERT_EQ(waitpid(child, &result, 0), child);

    ASSERT_TRUE(WIFEXITED(result)) << "ended by signal " << WTERMSIG(result);
    EXPECT_EQ(WEXITSTATUS(result), 0);
    EXPECT_EQ(read_file("PIC.C"), table_file("PIC", "{  0,255},\n"));
}

// Base names go into the file names, the console and the table head byte for
// byte: no quoting, no conversion, no limit on their length.
TEST_F(Faults, BaseNamesAreTakenByteForByte)
{
    // 4,000 characters: 15 directories of 249 characters and a last part of
    // 250, so that each part, with ".BMP", fits a file system's 255.
    std::string deep_name;
    for (int i = 0; i < 15; ++i)
        deep_name += std::string(249, static_cast<char>('a' + i)) + "/";
    deep_name += std::string(250, 'z');
    ASSERT_EQ(deep_name.size(), 4000u);

    const struct {
        const char* what;
        std::string base_name;
    } cases[] = {
        {"4,000 characters", deep_name},
        {"spaces", " my pic  2 "},
        {"Shift-JIS, with a second byte 0x5C", "\x95\x5c\x8e\xa6\x83\x5c"}, // 表示ソ
        {"UTF-8", "\xe5\xaf\x8c\xe5\xa3\xab\xe5\xb1\xb1"},                   // 富士山
        {"shell, printf and C characters", "-v $x 'q' %s%n \\n;*"},
        {"empty: the files are .BMP and .C", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path bitmap = c.base_name + ".BMP";
        if (bitmap.has_parent_path())
            fs::create_directories(bitmap.parent_path());
        write_file(bitmap, TestBitmap{}.select(15, 9).bytes());

        std::string quoted = "'";
        for (const char ch : c.base_name)
            quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        const ProgramRun result = run(quoted + "'");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.console, correct_report(c.base_name + ".BMP"));
        EXPECT_EQ(read_file(c.base_name + ".C"), table_file(c.base_name, "{ 15,9},\n"));
    }
}

TEST_F(Faults, ABaseNameTooLongForAFileCannotBeOpened)
{
    // One part of 4,000 characters: no file system holds such a name.
    const ProgramRun result = run(std::string(4000, 'n'));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dos_text(cannot_open));
}
#endif

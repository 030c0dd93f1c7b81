// The program on a POSIX system, in hostile surroundings: devices that refuse
// writes, files it may not read, links, signals, process limits and FIFOs,
// and base names a user may really type. Each run must end with its exact
// console text and status, and a table is either whole or fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "support/fixtures.h"
#include "support/posix_host.h"
#include "support/running_program.h"

namespace fs = std::filesystem;

// Name lookup tells case apart here, unlike on Windows and MS-DOS.
TEST_F(PosixHost, TheSuffixIsUpperCase)
{
    write_file("pic.bmp", TestBitmap{}.bytes());
    const ProgramRun result = run("pic");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dos_text(message::cannot_open));

    fs::rename("pic.bmp", "pic.BMP");
    EXPECT_EQ(run("pic").status, 0);
    EXPECT_TRUE(fs::exists("pic.C"));
}

TEST_F(PosixHost, ATableFileOnAFullDiskFails)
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
        EXPECT_EQ(result.console, header_report("PIC.BMP") + dos_text(message::cannot_write));
    }
}

TEST_F(PosixHost, AnUnreadableBitmapCannotBeOpened)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads a file whatever its permissions";
    write_file("PIC.BMP", TestBitmap{}.bytes());
    fs::permissions("PIC.BMP", fs::perms::none);
    expect_cannot_open();
}

#ifdef __linux__
TEST_F(PosixHost, ABitmapWhoseReadsFailIsReportedUnreadable)
{
    // Opening the program's own memory works, reading its first page fails
    // (EIO), whoever runs it; the header then reads as zeros.
    fs::create_symlink("/proc/self/mem", "PIC.BMP");
    const ProgramRun result = run("PIC");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, header_report("PIC.BMP", {0, 0, 0, 0}) +
                                  dos_text(message::size_warning + message::monochrome_warning +
                                           message::offset_warning + message::cannot_read));
    EXPECT_FALSE(fs::exists("PIC.C"));
}
#endif

TEST_F(PosixHost, AConsoleThatRefusesWritesLeavesTheTableWhole)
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

TEST_F(PosixHost, AConsoleWhoseReaderHasGoneLeavesTheTableAndTheStatus)
{
    if (through_runner)
        GTEST_SKIP() << "the test starts the program itself, and " BMPTABLE_PATH " runs only through its runner";
    // The console is a pipe whose reading end is closed before the program
    // starts, as when its reader has quit; the program is started with the
    // signal for such writes at its default, which ends a process.
    write_file("PIC.BMP", TestBitmap{}.select(0, 255).bytes());
    RunningProgram program("PIC", RunningProgram::Console::reader_gone);
    EXPECT_EQ(program.finish(run_timeout), 0) << "ended by signal " << program.end_signal;
    EXPECT_EQ(read_file("PIC.C"), table_file("PIC", "{  0,255},\n"));
}

// Base names go into the file names, the console and the table head byte for
// byte: no quoting, no conversion, no limit on their length.
TEST_F(PosixHost, BaseNamesAreTakenByteForByte)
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
        bool utf8 = true;
    } cases[] = {
        {"4,000 characters", deep_name},
        {"spaces", " my pic  2 "},
        {"Shift-JIS, with a second byte 0x5C", "\x95\x5c\x8e\xa6\x83\x5c", false}, // 表示ソ
        {"UTF-8", "\xe5\xaf\x8c\xe5\xa3\xab\xe5\xb1\xb1"},                   // 富士山
        {"shell, printf and C characters", "-v $x 'q' %s%n \\n;*"},
        {"empty: the files are .BMP and .C", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (through_runner && !c.utf8) {
            // Node.js, say, takes its arguments as UTF-8 text.
            std::printf("skipped: %s, which the runner may not pass on unchanged\n", c.what);
            continue;
        }
        const fs::path bitmap = c.base_name + ".BMP";
        if (bitmap.has_parent_path())
            fs::create_directories(bitmap.parent_path());
        write_file(bitmap, TestBitmap{}.select(15, 9).bytes());

        const ProgramRun result = run(quoted(c.base_name));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.console, header_report(c.base_name + ".BMP"));
        EXPECT_EQ(read_file(c.base_name + ".C"), table_file(c.base_name, "{ 15,9},\n"));
    }
}

TEST_F(PosixHost, ABaseNameTooLongForAFileCannotBeOpened)
{
    // One part of 4,000 characters: no file system holds such a name.
    const ProgramRun result = run(std::string(4000, 'n'));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dos_text(message::cannot_open));
}

namespace {

// The table file of a bitmap whose every pixel has index 0, the largest
// table there is.
std::string worst_case_table()
{
    const std::string pixels(8192, '\0');
    return table_file("PIC", expected_entries(pixels));
}

} // namespace

TEST_F(PosixHost, ATableFileThatIsTheBitmapIsNotCreated)
{
    // Creating such a table file would empty the bitmap before it is read.
    const struct {
        const char* what;
        void (*make)();
    } links[] = {
        {"the table file a symbolic link to the bitmap", [] { fs::create_symlink("PIC.BMP", "PIC.C"); }},
        {"the table file a hard link to the bitmap", [] { fs::create_hard_link("PIC.BMP", "PIC.C"); }},
        {"the bitmap a symbolic link to the table file",
         [] {
             fs::rename("PIC.BMP", "PIC.C");
             fs::create_symlink("PIC.C", "PIC.BMP");
         }},
    };
    const std::string bitmap = example_bitmap().bytes();
    for (const auto& link : links) {
        SCOPED_TRACE(link.what);
        fs::remove("PIC.BMP");
        fs::remove("PIC.C");
        write_file("PIC.BMP", bitmap);
        link.make();
        const ProgramRun result = run("PIC");
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.console, dos_text(message::cannot_create));
        EXPECT_TRUE(read_file("PIC.BMP") == bitmap) << "the bitmap has changed";
    }
}

// The table replaces the link; the file the link led to is left as it was.
TEST_F(PosixHost, ATableFileThatIsALinkToAnotherFileIsReplacedNotWrittenThrough)
{
    const struct {
        const char* what;
        void (*make)();
    } links[] = {
        {"a symbolic link", [] { fs::create_symlink("other.txt", "PIC.C"); }},
        {"a hard link", [] { fs::create_hard_link("other.txt", "PIC.C"); }},
    };
    write_file("PIC.BMP", example_bitmap().bytes());
    const std::string table = table_file("PIC", example_entries);
    for (const auto& link : links) {
        SCOPED_TRACE(link.what);
        fs::remove("PIC.C");
        const std::string other = "an earlier text, longer than the table" + std::string(100, '.');
        write_file("other.txt", other);
        link.make();
        const ProgramRun result = run("PIC");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.console, header_report("PIC.BMP"));
        EXPECT_EQ(read_file("other.txt"), other);
        EXPECT_FALSE(fs::is_symlink("PIC.C"));
        EXPECT_EQ(read_file("PIC.C"), table);
    }
}

TEST_F(PosixHost, AFileSizeLimitFailsTheTableNotTheRun)
{
    // 200 blocks of 512 bytes in sh: the largest table is some 700 KB. The
    // console's few lines fit.
    write_file("PIC.BMP", TestBitmap{.pixels = std::string(8192, '\0')}.bytes());
    const int status = shell_status("ulimit -f 200 && " + bmptable_command("PIC") + " > console.out");
    EXPECT_EQ(status, 255) << "-1 is an end by a signal";
    EXPECT_EQ(read_file("console.out"), header_report("PIC.BMP") + dos_text(message::cannot_write));
    EXPECT_FALSE(fs::exists("PIC.C"));
}

TEST_F(PosixHost, RunsOnA32KilobyteStack)
{
#ifdef BMPTABLE_SANITIZED
    GTEST_SKIP() << "the sanitizers' own start-up needs more stack than 32 KB";
#endif
    if (through_runner)
        GTEST_SKIP() << "the stack limit would be the runner's, not the program's";
    write_file("PIC.BMP", TestBitmap{.pixels = std::string(8192, '\0')}.bytes());
    // Started with an empty environment: a new program's arguments and
    // environment must fit in a quarter of its stack.
    const int status =
        shell_status("env -i /bin/sh -c 'ulimit -s 32 && exec \"$0\" PIC' \"" BMPTABLE_PATH "\" > console.out");
    EXPECT_EQ(status, 0) << "-1 is an end by a signal";
    EXPECT_EQ(read_file("console.out"), header_report("PIC.BMP"));
    EXPECT_EQ(first_difference(read_file("PIC.C"), worst_case_table()), "");
}

#ifdef __linux__
TEST_F(PosixHost, AFifoWhoseWriterStaysOpenEndsWithItsLastByte)
{
    if (through_runner)
        GTEST_SKIP() << "the test starts the program itself, and " BMPTABLE_PATH " runs only through its runner";
    // Opened for reading and writing, a FIFO opens at once on Linux, with no
    // reader yet; the program then reads from a writer that stays open
    // until the end of the test.
    ASSERT_EQ(mkfifo("PIC.BMP", 0600), 0);
    const int fifo = open("PIC.BMP", O_RDWR);
    ASSERT_GE(fifo, 0);
    const std::string bitmap = example_bitmap().bytes();
    const std::string report = header_report("PIC.BMP");
    {
        RunningProgram program("PIC");
        // The headers and the colour table: the report is due before any
        // pixel byte has come.
        ASSERT_EQ(write(fifo, bitmap.data(), 62), 62);
        EXPECT_TRUE(program.read_console(report.size(), run_timeout)) << "no report within the time";
        EXPECT_EQ(program.console, report);

        const auto pixel_bytes = static_cast<ssize_t>(bitmap.size() - 62);
        ASSERT_EQ(write(fifo, bitmap.data() + 62, static_cast<std::size_t>(pixel_bytes)), pixel_bytes);
        EXPECT_EQ(program.finish(run_timeout), 0) << "-1: still waiting for bytes, or ended by a signal";
        EXPECT_EQ(program.console, report);
    }
    close(fifo);
    EXPECT_EQ(read_file("PIC.C"), table_file("PIC", example_entries));
}
#endif

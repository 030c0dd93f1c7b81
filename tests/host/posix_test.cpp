// The program on a POSIX system, in hostile surroundings: devices that refuse
// writes, files it may not read, links, signals, process limits and FIFOs,
// and base names a user may really type. Each run must end with its exact
// console text and status, and a table is either whole or fails.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/fixtures.h"
#include "support/program_run.h"

namespace fs = std::filesystem;

// Name lookup tells case apart here, unlike on Windows and MS-DOS.
TEST_F(EndToEnd, TheSuffixIsUpperCase)
{
    write_file("pic.bmp", TestBitmap{}.bytes());
    const ProgramRun result = run("pic");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dos_text("ファイルが開けません。\n"));

    fs::rename("pic.bmp", "pic.BMP");
    EXPECT_EQ(run("pic").status, 0);
    EXPECT_TRUE(fs::exists("pic.C"));
}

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
        EXPECT_EQ(result.console, correct_report("PIC.BMP") + dos_text("ファイルに書き込めません。\n"));
    }
}

TEST_F(Faults, AnUnreadableBitmapCannotBeOpened)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root, which reads a file whatever its permissions";
    write_file("PIC.BMP", TestBitmap{}.bytes());
    fs::permissions("PIC.BMP", fs::perms::none);
    expect_cannot_open();
}

#ifdef __linux__
TEST_F(Faults, ABitmapWhoseReadsFailIsReportedUnreadable)
{
    // Opening the program's own memory works, reading its first page fails
    // (EIO), whoever runs it; the header then reads as zeros.
    fs::create_symlink("/proc/self/mem", "PIC.BMP");
    const ProgramRun result = run("PIC");
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.console, dos_text("FILE NAME PIC.BMP\nbcWidth : 0\nbcHeight : 0\nbcBitCount : 0\n"
                                       "biCompression : 0\n"
                                       "画像サイズが２５６×２５６じゃありません！\n"
                                       "モノクロじゃありません！\n"
                                       "画像データのオフセットが６２じゃありません！\n"
                                       "ファイルが読めません。\n"));
    EXPECT_FALSE(fs::exists("PIC.C"));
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
    if (through_runner)
        GTEST_SKIP() << "the test starts the program itself, and " BMPTABLE_PATH " runs only through its runner";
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
    EXPECT_EQ(result.console, dos_text("ファイルが開けません。\n"));
}

namespace {

const std::string cannot_create = "ファイルが作成できません。\n";

// The table file of a bitmap whose every pixel has index 0, the largest
// table there is.
std::string worst_case_table()
{
    const std::string pixels(8192, '\0');
    return table_file("PIC", expected_entries(pixels));
}

// The program started by the test itself, with its console a pipe that the
// test reads while the program runs; throws when it cannot be started. A
// program still running when this goes is killed and waited for, so that no
// test leaves a process behind.
class RunningProgram {
public:
    explicit RunningProgram(std::string base_name)
    {
        int ends[2];
        if (pipe(ends) != 0)
            throw std::runtime_error("no pipe for the console");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        posix_spawn_file_actions_addclose(&actions, ends[1]);
        std::string program = BMPTABLE_PATH;
        char* arguments[] = {program.data(), base_name.data(), nullptr};
        const int spawned = posix_spawn(&child_, program.c_str(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        console_pipe_ = ends[0];
        if (spawned != 0)
            throw std::runtime_error("the program did not start");
    }

    ~RunningProgram()
    {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        close(console_pipe_);
    }

    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Reads the console until it holds size bytes or ends; gives false when
    // the time runs out first.
    bool read_console(std::size_t size, std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (console.size() < size && !console_ended_) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd ready = {console_pipe_, POLLIN, 0};
            const int ready_count = poll(&ready, 1, static_cast<int>(left.count()));
            if (ready_count < 0 && errno == EINTR)
                continue;
            if (ready_count <= 0)
                return false;
            char block[4096];
            const ssize_t got = read(console_pipe_, block, sizeof block);
            if (got <= 0)
                console_ended_ = true;
            else
                console.append(block, static_cast<std::size_t>(got));
        }
        return true;
    }

    // Reads the console to its end and waits for the program to exit; gives
    // its exit status, or -1 when it did not exit by itself in time.
    int finish(std::chrono::seconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        if (!read_console(std::string::npos, timeout))
            return -1;
        // The console has ended, so the program is at its exit.
        int result = 0;
        while (waitpid(child_, &result, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        child_ = 0;
        return WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }

    std::string console;

private:
    pid_t child_ = 0;
    int console_pipe_ = -1;
    bool console_ended_ = false;
};

// Links, process limits and FIFOs of the system the tests run on, met by the
// program run directly on it.
class HostFaults : public Faults {};

// Long enough for a run on a loaded machine; a hang fails instead of waiting.
constexpr std::chrono::seconds run_timeout{60};

} // namespace

TEST_F(HostFaults, ATableFileThatIsTheBitmapIsNotCreated)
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
        EXPECT_EQ(result.console, dos_text(cannot_create));
        EXPECT_TRUE(read_file("PIC.BMP") == bitmap) << "the bitmap has changed";
    }
}

// The table replaces the link; the file the link led to is left as it was.
TEST_F(HostFaults, ATableFileThatIsALinkToAnotherFileIsReplacedNotWrittenThrough)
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
        EXPECT_EQ(result.console, correct_report("PIC.BMP"));
        EXPECT_EQ(read_file("other.txt"), other);
        EXPECT_FALSE(fs::is_symlink("PIC.C"));
        EXPECT_EQ(read_file("PIC.C"), table);
    }
}

TEST_F(HostFaults, AFileSizeLimitFailsTheTableNotTheRun)
{
    // 200 blocks of 512 bytes in sh: the largest table is some 700 KB. The
    // console's few lines fit.
    write_file("PIC.BMP", TestBitmap{.pixels = std::string(8192, '\0')}.bytes());
    const int status = shell_status("ulimit -f 200 && " + bmptable_command("PIC") + " > console.out");
    EXPECT_EQ(status, 255) << "-1 is an end by a signal";
    EXPECT_EQ(read_file("console.out"), correct_report("PIC.BMP") + dos_text("ファイルに書き込めません。\n"));
    EXPECT_FALSE(fs::exists("PIC.C"));
}

TEST_F(HostFaults, RunsOnA32KilobyteStack)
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
    EXPECT_EQ(read_file("console.out"), correct_report("PIC.BMP"));
    EXPECT_EQ(first_difference(read_file("PIC.C"), worst_case_table()), "");
}

#ifdef __linux__
TEST_F(HostFaults, AFifoWhoseWriterStaysOpenEndsWithItsLastByte)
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
    const std::string report = correct_report("PIC.BMP");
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

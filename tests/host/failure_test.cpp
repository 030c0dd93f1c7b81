// Real failures of the system the tests run on, met by the program run
// directly on it: file-size limits, a full file system, signals in the middle
// of a table, closed standard descriptors, links planted in a shared folder,
// concurrent runs, and single system calls made to fail by a preloaded
// library. Each time: the message, the status, an earlier table untouched or
// none created, and no other file left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"
#include "support/posix_host.h"

namespace fs = std::filesystem;

namespace {

std::string example_table() { return table_file("PIC", example_entries); }

std::string every_pixel_bitmap() { return TestBitmap{.pixels = std::string(8192, '\0')}.bytes(); }

// The program started by the test, reading PIC.BMP from a FIFO that the test
// writes: the run waits wherever the test stops writing. Its console goes to
// console.out. Killed and waited for if still running when this goes.
class SlowedRun {
public:
    explicit SlowedRun(const char* base_name)
    {
        if (mkfifo("PIC.BMP", 0600) != 0)
            throw std::runtime_error("no FIFO");
        // Open for reading and writing, the FIFO opens at once on Linux.
        fifo_ = open("PIC.BMP", O_RDWR);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "console.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose(&actions, fifo_);
        std::string program = BMPTABLE_PATH;
        std::string base = base_name;
        char* arguments[] = {program.data(), base.data(), nullptr};
        const int spawned = posix_spawn(&child_, program.c_str(), &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            throw std::runtime_error("the program did not start");
    }
    ~SlowedRun()
    {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        close(fifo_);
    }
    SlowedRun(const SlowedRun&) = delete;
    SlowedRun& operator=(const SlowedRun&) = delete;

    void feed(std::string_view bytes) const
    {
        if (write(fifo_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("the FIFO took fewer bytes");
    }

    // Waits until console.out holds the report; false when the time runs out.
    static bool report_shown()
    {
        const auto deadline = std::chrono::steady_clock::now() + run_timeout;
        while (read_file("console.out") != header_report("PIC.BMP")) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Waits for the program to end; gives the raw wait status, or -1 when it
    // is still running after the timeout.
    int wait_end()
    {
        const auto deadline = std::chrono::steady_clock::now() + run_timeout;
        int result = 0;
        while (waitpid(child_, &result, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        child_ = 0;
        return result;
    }

    pid_t child() const { return child_; }

private:
    int fifo_ = -1;
    pid_t child_ = 0;
};

} // namespace

TEST_F(PosixHost, ASignalInTheMiddleOfATableEndsTheRunAndLeavesNothingOfIt)
{
    SKIP_THROUGH_RUNNER();
    // Half the pixel rows, so that entries wait in the table's buffer and
    // the run waits for the rest.
    const std::string bitmap = every_pixel_bitmap();
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool table_there : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal_number)) + (table_there ? ", an earlier table" : ", none"));
            fs::remove("PIC.BMP");
            fs::remove("PIC.C");
            if (table_there)
                write_file("PIC.C", earlier_table);
            SlowedRun program("PIC");
            program.feed(std::string_view(bitmap).substr(0, 62 + 4096));
            ASSERT_TRUE(SlowedRun::report_shown()) << "no report within the time";
            // The replacement file exists from before the report.
            EXPECT_EQ(files_in(".").size(), table_there ? 3u : 2u);
            ASSERT_EQ(kill(program.child(), signal_number), 0);
            const int result = program.wait_end();
            ASSERT_NE(result, -1) << "still running";
            ASSERT_TRUE(WIFSIGNALED(result)) << "ended by itself with status " << WEXITSTATUS(result);
            EXPECT_EQ(WTERMSIG(result), signal_number);
            EXPECT_EQ(read_file("console.out"), header_report("PIC.BMP"));
            if (table_there) {
                EXPECT_EQ(read_file("PIC.C"), earlier_table);
            }
            EXPECT_EQ(files_in("."), table_there ? (std::vector<std::string>{"PIC.BMP", "PIC.C"})
                                                 : std::vector<std::string>{"PIC.BMP"});
        }
    }
}

TEST_F(PosixHost, ASignalIgnoredAtTheStartStaysIgnored)
{
    SKIP_THROUGH_RUNNER();
    // As under nohup: the hang-up is ignored, the run goes on to its end.
    const std::string bitmap = example_bitmap().bytes();
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &previous), 0);
    {
        SlowedRun program("PIC");
        sigaction(SIGHUP, &previous, nullptr);
        program.feed(std::string_view(bitmap).substr(0, 100));
        ASSERT_TRUE(SlowedRun::report_shown()) << "no report within the time";
        ASSERT_EQ(kill(program.child(), SIGHUP), 0);
        program.feed(std::string_view(bitmap).substr(100));
        const int result = program.wait_end();
        ASSERT_TRUE(result != -1 && WIFEXITED(result)) << "still running, or ended by a signal";
        EXPECT_EQ(WEXITSTATUS(result), 0);
    }
    EXPECT_EQ(read_file("PIC.C"), example_table());
}

TEST_F(PosixHost, AFileSizeLimitFailsATableThatDoesNotFitItByteForByte)
{
    SKIP_THROUGH_RUNNER();
    SKIP_UNLESS_INSTALLED(tools::prlimit) << "; it sets a limit in bytes";
    write_file("PIC.BMP", example_bitmap().bytes());
    const std::size_t whole = example_table().size();
    const struct {
        std::size_t limit;
        bool fits;
    } cases[] = {{whole - 2, false}, {whole - 1, false}, {whole, true}, {0, false}};
    for (const auto& c : cases) {
        for (const bool table_there : {false, true}) {
            SCOPED_TRACE("a limit of " + std::to_string(c.limit) + " bytes" +
                         (table_there ? ", an earlier table" : ", none"));
            fs::remove("PIC.C");
            if (table_there)
                write_file("PIC.C", earlier_table);
            const std::string limit = std::to_string(c.limit);
            // The limit would cut the console's file too: the console is a pipe.
            ASSERT_EQ(shell_status("{ prlimit --fsize=" + limit + ":" + limit + " " + bmptable_command("PIC") +
                                   "; echo $? > status.out; } | cat > console.out"),
                      0);
            const int status = std::stoi(read_file("status.out"));
            fs::remove("status.out");
            if (c.fits) {
                EXPECT_EQ(status, 0);
                EXPECT_EQ(read_file("console.out"), header_report("PIC.BMP"));
                EXPECT_EQ(read_file("PIC.C"), example_table());
                EXPECT_EQ(files_in("."), (std::vector<std::string>{"PIC.BMP", "PIC.C"}));
            } else {
                EXPECT_EQ(status, 255) << "-1 is an end by a signal";
                EXPECT_EQ(read_file("console.out"), header_report("PIC.BMP") + dos_text(message::cannot_write));
                expect_left_as_it_was(table_there);
            }
        }
    }
}

TEST_F(PosixHost, AFullFileSystemFailsTheTableAndKeepsTheEarlierOne)
{
    SKIP_THROUGH_RUNNER();
    fs::create_directory("disk");
    // 64 KB: the example's table fits, the table of every pixel does not.
    if (mount("bmptable-test", "disk", "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno) << "); it needs root";
    struct Unmount {
        ~Unmount() { umount2("disk", MNT_DETACH); }
    } unmount;
    write_file("disk/PIC.C", earlier_table);
    write_file("disk/PIC.BMP", every_pixel_bitmap());
    const ProgramRun full = run("disk/PIC");
    EXPECT_EQ(full.status, 255);
    EXPECT_EQ(full.console, header_report("disk/PIC.BMP") + dos_text(message::cannot_write));
    EXPECT_EQ(read_file("disk/PIC.C"), earlier_table);
    EXPECT_EQ(files_in("disk"), (std::vector<std::string>{"PIC.BMP", "PIC.C"}));

    write_file("disk/PIC.BMP", example_bitmap().bytes());
    const ProgramRun fits = run("disk/PIC");
    EXPECT_EQ(fits.status, 0);
    EXPECT_EQ(read_file("disk/PIC.C"),
              table_file("disk/PIC", example_entries));
}

TEST_F(PosixHost, ClosedStandardDescriptorsAreNeverTakenByAFile)
{
    SKIP_THROUGH_RUNNER();
    const struct {
        const char* closing;
        bool console_there;
    } cases[] = {
        {"<&-", true},
        {">&-", false},
        {"2>&-", true},
        {"<&- >&- 2>&-", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closing);
        fs::remove("PIC.C");
        fs::remove("console.out");
        write_file("PIC.BMP", example_bitmap().bytes());
        const std::string console = c.console_there ? " > console.out " : " ";
        EXPECT_EQ(shell_status(bmptable_command("PIC") + console + c.closing), 0);
        EXPECT_EQ(read_file("PIC.C"), example_table());
        if (c.console_there) {
            EXPECT_EQ(read_file("console.out"), header_report("PIC.BMP"));
        }

        // A failed run with them closed creates nothing either.
        fs::remove("PIC.C");
        write_file("PIC.BMP", TestBitmap{.compression = 1}.bytes());
        EXPECT_EQ(shell_status(bmptable_command("PIC") + console + c.closing), 255);
        EXPECT_EQ(files_in("."), std::vector<std::string>{"PIC.BMP"});
    }
}

TEST_F(PosixHost, ALinkPlantedInASharedFolderIsReplacedNeverFollowed)
{
    SKIP_THROUGH_RUNNER();
    // A folder anyone may write to, like /tmp, and in it a link by another
    // user from PIC.C to a file of the user who runs the program.
    fs::create_directory("shared");
    fs::permissions("shared", fs::perms::all | fs::perms::sticky_bit);
    write_file("victim.txt", "a file the run must not touch\n");
    fs::create_symlink(fs::absolute("victim.txt"), "shared/PIC.C");
    if (geteuid() == 0) {
        ASSERT_EQ(lchown("shared/PIC.C", 65534, 65534), 0); // nobody
    }
    write_file("shared/PIC.BMP", example_bitmap().bytes());
    const ProgramRun result = run("shared/PIC");
    EXPECT_EQ(read_file("victim.txt"), "a file the run must not touch\n");
    if (result.status == 0) {
        EXPECT_FALSE(fs::is_symlink("shared/PIC.C"));
        EXPECT_EQ(read_file("shared/PIC.C"),
                  table_file("shared/PIC", example_entries));
    } else {
        // Where the system refuses to follow such a link at all.
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.console, dos_text(message::cannot_create));
        EXPECT_TRUE(fs::is_symlink("shared/PIC.C"));
    }
    EXPECT_EQ(files_in("shared"), (std::vector<std::string>{"PIC.BMP", "PIC.C"}));
}

// Names no rename can replace, refused before anything is read and without
// waiting: a FIFO, which opened for writing would wait for a reader, and a
// file mounted over PIC.C, which the rename would find busy.
TEST_F(PosixHost, ANameThatNoTableCanReplaceIsRefusedAtTheStart)
{
    SKIP_THROUGH_RUNNER();
    struct Unmount {
        ~Unmount() { umount2("PIC.C", MNT_DETACH); }
    };
    write_file("PIC.BMP", example_bitmap().bytes());
    const struct {
        const char* what;
        bool fifo;
        bool reader;
    } cases[] = {
        {"a FIFO with no reader", true, false},
        {"a FIFO with a reader", true, true},
        {"a file mounted over PIC.C", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("PIC.C");
        std::vector<std::string> files = {"PIC.BMP", "PIC.C"};
        int reader = -1;
        std::optional<Unmount> unmount;
        if (c.fifo) {
            ASSERT_EQ(mkfifo("PIC.C", 0600), 0);
            if (c.reader) {
                reader = open("PIC.C", O_RDONLY | O_NONBLOCK);
                ASSERT_GE(reader, 0);
            }
        } else {
            write_file("PIC.C", earlier_table);
            write_file("other.txt", "the mounted file\n");
            if (mount("other.txt", "PIC.C", nullptr, MS_BIND, nullptr) != 0) {
                std::printf("skipped: %s, as mount refused it (%s); it needs root\n", c.what, std::strerror(errno));
                continue;
            }
            unmount.emplace();
            files.push_back("other.txt");
        }
        const int status = shell_status("timeout 60 " + bmptable_command("PIC") + " > console.out");
        EXPECT_EQ(status, 255) << "124: still waiting after 60 seconds";
        EXPECT_EQ(read_file("console.out"), dos_text(message::cannot_create));
        EXPECT_EQ(files_in("."), files);
        if (c.fifo) {
            struct stat fifo = {};
            EXPECT_TRUE(lstat("PIC.C", &fifo) == 0 && S_ISFIFO(fifo.st_mode));
        } else {
            EXPECT_EQ(read_file("PIC.C"), "the mounted file\n");
        }
        if (reader != -1) {
            char byte = 0;
            EXPECT_LE(read(reader, &byte, 1), 0) << "the FIFO was written";
            close(reader);
        }
    }
}

TEST_F(PosixHost, TheNewTableHasThePermissionsOfAPlainCreate)
{
    SKIP_THROUGH_RUNNER();
    write_file("PIC.BMP", example_bitmap().bytes());
    for (const unsigned mask : {022u, 077u, 002u}) {
        for (const bool table_there : {false, true}) {
            SCOPED_TRACE("umask " + std::to_string(mask) + (table_there ? ", replacing a 0600 file" : ""));
            fs::remove("PIC.C");
            if (table_there) {
                write_file("PIC.C", earlier_table);
                fs::permissions("PIC.C", fs::perms::owner_read | fs::perms::owner_write);
            }
            char command[64];
            std::snprintf(command, sizeof command, "umask %03o && ", mask);
            ASSERT_EQ(shell_status(command + bmptable_command("PIC") + " > console.out"), 0);
            struct stat status = {};
            ASSERT_EQ(stat("PIC.C", &status), 0);
            EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask);
        }
    }
}

TEST_F(PosixHost, ConcurrentRunsOnOneTableNeverMixTheirTables)
{
    SKIP_THROUGH_RUNNER();
    // PIC and ./PIC name the same two files, but give different table heads.
    const std::string bitmap = every_pixel_bitmap();
    write_file("PIC.BMP", bitmap);
    const std::string entries = expected_entries(std::string_view(bitmap).substr(62));
    const std::string plain = table_file("PIC", entries);
    const std::string dotted = table_file("./PIC", entries);
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(shell_status("( " + bmptable_command("PIC") + " > a.out; echo $? > a.status ) & ( " +
                               bmptable_command("./PIC") + " > b.out; echo $? > b.status ) & wait"),
                  0);
        EXPECT_EQ(read_file("a.status") + read_file("b.status"), "0\n0\n");
        const std::string table = read_file("PIC.C");
        EXPECT_TRUE(table == plain || table == dotted) << "a table of neither run, " << table.size() << " bytes";
        EXPECT_EQ(files_in(".").size(), 6u) << "PIC.BMP, PIC.C and each run's console and status";
    }
}

#ifdef FAIL_CALL_LIBRARY
// One system call fails, through the preloaded library.
TEST_F(PosixHost, EachFailingCallEndsWithItsMessage)
{
    SKIP_THROUGH_RUNNER();
    const std::string unreadable_console =
        header_report("PIC.BMP", {0, 0, 0, 0}) +
        dos_text(message::size_warning + message::monochrome_warning + message::offset_warning + message::cannot_read);
    const std::string report = header_report("PIC.BMP");
    const struct {
        const char* what;
        const char* call;
        int error;
        int nth; // 0: every call
        int status;
        std::string console;
    } cases[] = {
        {"every write to a file", "write", EIO, 0, 255, report + dos_text(message::cannot_write)},
        {"the second write of a large table", "write", ENOSPC, 2, 255, report + dos_text(message::cannot_write)},
        {"the close of the table", "close", EIO, 0, 255, report + dos_text(message::cannot_write)},
        {"the rename over PIC.C", "rename", EXDEV, 0, 255, report + dos_text(message::cannot_write)},
        {"the read of the bitmap", "read", EIO, 0, 255, unreadable_console},
        {"the read of the bitmap, a folder after all", "read", EISDIR, 1, 255, unreadable_console},
        {"the open of the bitmap, interrupted", "open", EINTR, 1, 0, report},
        {"the look at PIC.C, interrupted", "open", EINTR, 2, 0, report},
        {"the create of the new table, interrupted", "open", EINTR, 3, 0, report},
        {"the create of the new table", "open", EACCES, 3, 255, dos_text(message::cannot_create)},
        {"the status of the bitmap", "fstat", EIO, 1, 255, dos_text(message::cannot_open)},
    };
    const std::string bitmap = every_pixel_bitmap();
    const std::string whole = table_file("PIC", expected_entries(std::string_view(bitmap).substr(62)));
    for (const auto& c : cases) {
        for (const bool table_there : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (table_there ? ", an earlier table" : ", none"));
            fs::remove("PIC.C");
            if (table_there)
                write_file("PIC.C", earlier_table);
            write_file("PIC.BMP", bitmap);
            // A sanitized program need not have its runtime first.
            const std::string command = "ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" FAIL_CALL_LIBRARY
                                        " BMPTABLE_FAIL_CALL=" +
                                        std::string(c.call) + " BMPTABLE_FAIL_ERRNO=" + std::to_string(c.error) +
                                        " BMPTABLE_FAIL_NTH=" + std::to_string(c.nth) + " " +
                                        bmptable_command("PIC") + " > console.out";
            EXPECT_EQ(shell_status(command), c.status);
            EXPECT_EQ(read_file("console.out"), c.console);
            if (c.status == 0) {
                EXPECT_EQ(first_difference(read_file("PIC.C"), whole), "");
                EXPECT_EQ(files_in("."), (std::vector<std::string>{"PIC.BMP", "PIC.C"}));
            } else {
                expect_left_as_it_was(table_there);
            }
        }
    }
}

TEST_F(PosixHost, AGuardThatCannotTellRefusesAndKeepsTheBitmap)
{
    SKIP_THROUGH_RUNNER();
    // The bitmap's only name is PIC.C, which a rename over PIC.C would take
    // from it: when the guard cannot compare the two, it must refuse. The
    // first status asked for is the bitmap's, the second PIC.C's.
    const std::string bitmap = example_bitmap().bytes();
    const struct {
        int nth;
        const std::string& message;
    } cases[] = {{1, message::cannot_open}, {2, message::cannot_create}};
    for (const auto& [nth, expected_message] : cases) {
        SCOPED_TRACE("the fstat numbered " + std::to_string(nth) + " fails");
        fs::remove("PIC.BMP");
        write_file("PIC.C", bitmap);
        fs::create_symlink("PIC.C", "PIC.BMP");
        const int status = shell_status("ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=" FAIL_CALL_LIBRARY
                                        " BMPTABLE_FAIL_CALL=fstat BMPTABLE_FAIL_NTH=" +
                                        std::to_string(nth) + " " + bmptable_command("PIC") + " > console.out");
        EXPECT_EQ(status, 255);
        EXPECT_EQ(read_file("console.out"), dos_text(expected_message));
        EXPECT_TRUE(read_file("PIC.C") == bitmap) << "the bitmap has changed";
    }
}
#endif

// Runs the built program as a user would, from a temporary folder of the
// test's own. The test target defines BMPTABLE_PATH, the program's path, and
// for a program that runs in an emulator BMPTABLE_RUNNER, the command that
// runs it there: the program's path and its words follow it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "support/fixtures.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

struct ProgramRun {
    int status;
    std::string console;
};

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The word as a POSIX shell reads it back unchanged: in single quotes, each
// ' in it written '\''.
inline std::string quoted(const std::string& word)
{
    std::string quoted = "'";
    for (const char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The shell command that runs bmptable with the given argument words,
// already quoted for the shell. BMPTABLE_RUNNER, when defined, is the command
// that runs the program (node for the WebAssembly build), put before it.
inline std::string bmptable_command(const std::string& arguments)
{
#ifdef BMPTABLE_RUNNER
    return BMPTABLE_RUNNER " \"" BMPTABLE_PATH "\" " + arguments;
#else
    return "\"" BMPTABLE_PATH "\" " + arguments;
#endif
}

// Whether the program runs through BMPTABLE_RUNNER, and so is no process that
// a test can start or set up itself.
#ifdef BMPTABLE_RUNNER
inline constexpr bool through_runner = true;
#else
inline constexpr bool through_runner = false;
#endif

// The program under test is the MS-DOS one, run in DOSBox: names are 8.3 and
// tell no case apart, a command line holds at most 126 characters, and the
// devices and faults of POSIX are not there.
inline constexpr bool testing_dos_program =
#ifdef BMPTABLE_TESTS_DOS
    true;
#else
    false;
#endif

// Runs a shell command; gives its exit status, or -1 when it did not exit by
// itself (a crash).
inline int shell_status(const std::string& command)
{
#ifdef _WIN32
    // cmd /c drops the first and the last quote of a command line that holds
    // more than two, so the whole line gets one more pair to lose.
    const std::string line = "\"" + command + "\"";
    // Now and then Wine fails to create a process, and cmd then says it cannot
    // find the command (status 9009, which bmptable never gives). Such a run
    // never started, so it is started again, a few times at most.
    constexpr int not_started = 9009;
    constexpr int attempts = 3;
    int status = std::system(line.c_str());
    for (int attempt = 1; status == not_started && attempt < attempts; ++attempt) {
        std::fprintf(stderr, "the command did not start; starting it again\n");
        status = std::system(line.c_str());
    }
    return status;
#else
    const int result = std::system(command.c_str());
    return WIFEXITED(result) ? WEXITSTATUS(result) : -1;
#endif
}

// An outside tool a test needs: what it is called, the Debian package that
// installs it, and a shell command that succeeds only when it is there.
struct Tool {
    const char* name;
    const char* package;
    const char* probe;
};

namespace tools {
inline constexpr Tool imagemagick{"ImageMagick", "imagemagick", "convert -version | grep -q '^Version: ImageMagick'"};
inline constexpr Tool netpbm{"netpbm", "netpbm",
                             "command -v anytopnm && command -v ppmtobmp && command -v pnmtoplainpnm"};
// Debian's own Python, which python3-pil serves.
inline constexpr Tool python{"Python", "python3", "test -x /usr/bin/python3"};
inline constexpr Tool pillow{"Pillow", "python3-pil", "/usr/bin/python3 -c 'import PIL'"};
inline constexpr Tool webp{"cwebp and img2webp", "webp", "command -v cwebp && command -v img2webp"};
inline constexpr Tool tiffcp{"tiffcp", "libtiff-tools", "command -v tiffcp"};
inline constexpr Tool rsvg_convert{"rsvg-convert", "librsvg2-bin", "command -v rsvg-convert"};
inline constexpr Tool c_compiler{"cc, the C compiler,", "gcc", "command -v cc"};
inline constexpr Tool prlimit{"prlimit", "util-linux", "command -v prlimit"};
inline constexpr Tool timeout{"timeout", "coreutils", "command -v timeout"};
inline constexpr Tool dosbox{"DOSBox", "dosbox", "command -v dosbox"};
// mkfs.fat and fsck.fat live in /usr/sbin, off the PATH of most users.
inline constexpr Tool dosfstools{"dosfstools", "dosfstools",
                                 "{ command -v mkfs.fat || test -x /usr/sbin/mkfs.fat; } && "
                                 "{ command -v fsck.fat || test -x /usr/sbin/fsck.fat; }"};
inline constexpr Tool mtools{"mtools", "mtools", "command -v mcopy && command -v mdir"};
inline constexpr Tool e2fsprogs{"mkfs.ext4 or e2fsck", "e2fsprogs", "command -v mkfs.ext4 && command -v e2fsck"};
} // namespace tools

// Whether the tool's probe succeeds; a probe that cannot run (no POSIX
// shell, as under Wine) says no.
inline bool installed(const Tool& tool)
{
    return shell_status(std::string("(") + tool.probe + ") > /dev/null 2>&1") == 0;
}

// Ends the running test as skipped, naming the tool and its package, unless
// the tool is installed.
#define SKIP_UNLESS_INSTALLED(tool)                                                                                    \
    if (!installed(tool))                                                                                              \
    GTEST_SKIP() << (tool).name << " is not installed (Debian: " << (tool).package << ")"

// Each test runs in a fresh folder, the current directory while it runs.
class EndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        folder_ = std::filesystem::temp_directory_path() / ("bmptable-e2e-" + std::to_string(random()));
        std::filesystem::create_directories(folder_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        if (testing_dos_program)
            SKIP_UNLESS_INSTALLED(tools::dosbox) << "; it runs the MS-DOS program";
    }

    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // Runs bmptable with the given argument words, already quoted for the
    // shell, and captures its console.
    ProgramRun run(const std::string& arguments)
    {
        const int status = shell_status(bmptable_command(arguments) + " > console.out");
        return {status, read_file("console.out")};
    }

    // Runs on a PIC.BMP that cannot be opened, first with no PIC.C, then
    // with one from an earlier run: none is created, the earlier one stays.
    void expect_cannot_open()
    {
        const std::string earlier_table = table_file("PIC", "{  1,  1},\n");
        for (const bool table_there : {false, true}) {
            SCOPED_TRACE(table_there ? "a table file already there" : "no table file");
            if (table_there)
                write_file("PIC.C", earlier_table);
            const ProgramRun result = run("PIC");
            EXPECT_EQ(result.status, 255);
            EXPECT_EQ(result.console, dos_text(message::cannot_open));
            if (table_there)
                EXPECT_EQ(read_file("PIC.C"), earlier_table);
            else
                EXPECT_FALSE(std::filesystem::exists("PIC.C"));
        }
    }

    std::filesystem::path folder_;
    std::filesystem::path previous_;
};

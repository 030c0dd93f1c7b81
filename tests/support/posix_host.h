// The fixture of the tests that run the program on the POSIX system the tests
// run on, in its surroundings: devices, permissions, links, limits, signals,
// FIFOs, full file systems and failing calls. POSIX only; the test target
// defines BMPTABLE_PATH, as for program_run.h.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.h"

// Long enough for a run on a loaded machine; a hang fails instead of waiting.
inline constexpr std::chrono::seconds run_timeout{60};

// Ends the running test as skipped when the program runs through
// BMPTABLE_RUNNER, whose own calls would meet what the test makes fail.
#define SKIP_THROUGH_RUNNER()                                                                                          \
    if (through_runner)                                                                                                \
    GTEST_SKIP() << "the failures would be the runner's, not the program's"

class PosixHost : public EndToEnd {
protected:
    // A table from an earlier run, finished by hand.
    static inline const std::string earlier_table = "an earlier table, finished by hand\r\n";

    // The names in folder, sorted, without the console's file.
    static std::vector<std::string> files_in(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename() != "console.out")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Checks what a failed run leaves: PIC.BMP, and PIC.C as it was when
    // table_there, or none.
    static void expect_left_as_it_was(bool table_there)
    {
        if (table_there) {
            EXPECT_EQ(read_file("PIC.C"), earlier_table) << "the earlier table has changed";
            EXPECT_EQ(files_in("."), (std::vector<std::string>{"PIC.BMP", "PIC.C"}));
        } else {
            EXPECT_EQ(files_in("."), std::vector<std::string>{"PIC.BMP"});
        }
    }
};

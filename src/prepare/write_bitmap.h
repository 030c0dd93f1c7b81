// Writing a file whole or not at all, by the platform's replacement (the
// same as bmptable's for BASE.C): the bytes go to a new file in the same
// folder, which is renamed over the file's name only when whole, so a failed
// or interrupted run leaves the old file, or none, never a part of one.
// platform::prepare_process() must have run, for an interruption to remove
// the new file.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace prepare {

enum class WriteResult {
    written,
    // The file exists and overwrite was not asked for; it is untouched.
    exists,
    failed,
};

// Writes bytes as path, replacing an existing file only with overwrite.
// Fails with exists, or with failed and error set to the system's reason;
// either way no new file is left and an old file is untouched.
WriteResult replace_file(const std::string& path, std::span<const std::uint8_t> bytes, bool overwrite,
                         std::string& error);

} // namespace prepare

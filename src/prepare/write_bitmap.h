// Writing a file whole or not at all: the bytes go to a temporary file in
// the same folder, which is then renamed over the file's name, so a failed
// or interrupted run leaves the old file, or none, never a part of one.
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
// either way the temporary file is gone and an old file is untouched.
WriteResult replace_file(const std::string& path, std::span<const std::uint8_t> bytes, bool overwrite,
                         std::string& error);

} // namespace prepare

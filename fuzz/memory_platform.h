// The fuzzer's platform (io/platform.h) in memory: the bitmap is a block of
// bytes, the table and the console are strings, and each of them fails where
// the run's faults say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "io/platform.h"

namespace memory_platform {

inline constexpr platform::Handle bitmap = 3;
inline constexpr platform::Handle table = 4;

// Where a run fails; no fault by default.
struct Faults {
    std::size_t table_room = SIZE_MAX; // writes to the table fail past this many bytes
    bool table_close_fails = false;    // committing the table fails at its close
    std::size_t bitmap_readable = SIZE_MAX; // the read at this offset of the bitmap fails
};

// What became of the replacement table.
enum class Ending { pending, committed, discarded };

// Starts a run on bytes, which must outlive it.
void start(const std::uint8_t* bytes, std::size_t size, Faults faults);
const std::string& table_bytes();
const std::string& console_bytes();
Ending table_ending();

} // namespace memory_platform

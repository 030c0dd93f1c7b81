/*
 * Implements the platform's file calls over one global run record instead of the operating system.
 * A call to start resets that record before a run; reads then advance through the caller's bitmap,
 * while writes collect in the table and console strings. Handles alone pick the target, and names
 * are ignored. Once the table is committed or discarded, further writes to it and commits of it
 * fail.
 */
#include "memory_platform.h"

#include <cstring>

namespace {

struct Run {
    const std::uint8_t* bitmap = nullptr;
    std::size_t size = 0;
    std::size_t read = 0;
    memory_platform::Faults faults;
    std::string table;
    std::string console;
    memory_platform::Ending ending = memory_platform::Ending::pending;
};
Run run;

} // namespace

namespace memory_platform {

void start(const std::uint8_t* bytes, std::size_t size, Faults faults)
{
    // A fresh record drops the last run's strings, read offset and ending, so no input affects the
    // next.
    run = Run{};
    run.bitmap = bytes;
    run.size = size;
    run.faults = faults;
}

const std::string& table_bytes() { return run.table; }
const std::string& console_bytes() { return run.console; }
Ending table_ending() { return run.ending; }

} // namespace memory_platform

namespace platform {

void prepare_process() {}

Handle open_for_reading(const char* /*name*/, FileIdentity& /*identity*/) { return memory_platform::bitmap; }

Handle create_replacement(const char* /*name*/, const FileIdentity* /*keep*/) { return memory_platform::table; }

bool commit_over(Handle file, const char* /*name*/)
{
    if (file != memory_platform::table || run.ending != memory_platform::Ending::pending)
        return false;
    // A failing close also ends the pending state, so a second commit cannot succeed.
    run.ending = run.faults.table_close_fails ? memory_platform::Ending::discarded : memory_platform::Ending::committed;
    return run.ending == memory_platform::Ending::committed;
}

bool commit_unless_there(Handle file, const char* name) { return commit_over(file, name); }

void discard_replacement(Handle file)
{
    if (file == memory_platform::table)
        run.ending = memory_platform::Ending::discarded;
}

// Hands over the bytes before the failing offset, then fails there.
std::size_t read_some(Handle file, unsigned char* destination, std::size_t count)
{
    if (file != memory_platform::bitmap)
        return read_failed;
    const std::size_t readable = run.faults.bitmap_readable < run.size ? run.faults.bitmap_readable : run.size;
    // Fails only while bytes remain past the offset; an offset at or beyond the size gives an
    // ordinary end, 0 bytes.
    if (run.read == run.faults.bitmap_readable && run.read < run.size)
        return read_failed;
    const std::size_t left = readable - run.read;
    const std::size_t got = count < left ? count : left;
    std::memcpy(destination, run.bitmap + run.read, got);
    run.read += got;
    return got;
}

// A table write past its room takes what fits, then fails, like a full disk.
bool write_all(Handle file, const char* bytes, std::size_t count)
{
    if (file == 1) {
        run.console.append(bytes, count);
        return true;
    }
    if (file != memory_platform::table || run.ending != memory_platform::Ending::pending)
        return false;
    const std::size_t written = run.table.size();
    // With room for 100 bytes and 90 written, a write of 20 stores 10 and fails; a write of 10
    // succeeds.
    const std::size_t room = written < run.faults.table_room ? run.faults.table_room - written : 0;
    run.table.append(bytes, count < room ? count : room);
    return count <= room;
}

bool close(Handle /*file*/) { return true; }

Handle console() { return 1; }

} // namespace platform

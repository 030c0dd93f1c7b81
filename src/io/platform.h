// Everything that differs between the systems the program runs on: the file
// calls, the console, the set-up of the process and the buffer sizes. The
// stages and the io types above this header are the same for every system.
//
// src/hosted/platform.cpp implements it over the C library (Linux and the
// other POSIX systems, Windows, WebAssembly); src/dos/platform.cpp over MS-DOS
// int 21h.
#pragma once

#include <cstddef>
#include <cstdint>
#ifndef BMPTABLE_DOS
#include <cstdio>
#endif

namespace platform {

// An open file, as the system numbers it.
using Handle = int;
inline constexpr Handle no_file = -1;

#ifdef BMPTABLE_DOS
// Code, data and stack share one 64 KiB segment.
inline constexpr std::size_t input_buffer_size = 1024;
inline constexpr bool whole_bitmap_in_one_read = false;
inline constexpr std::size_t table_buffer_size = 4096;
#else
// The headers, the colour table and the pixel rows: all that is used of a
// bitmap comes in one read.
inline constexpr std::size_t input_buffer_size = 62 + 8192;
inline constexpr bool whole_bitmap_in_one_read = true;
// The table goes out in blocks of 64 KiB, with room for a row beyond.
inline constexpr std::size_t table_buffer_size = 65536 + 4096;
#endif

// Sets the process up before any file is opened: descriptors 0, 1 and 2
// opened onto the null device where one is closed, so that no file takes
// their place, and standard input read as bytes; writes that fail end as failed calls, never as a signal or a
// prompt that stops the process; and the signals that interrupt a run
// (SIGINT, SIGTERM, SIGHUP) remove a pending replacement file before they end
// it. Fails silently: the calls then fail as they would.
void prepare_process();

// What tells a file apart from every other file of the system, taken when the
// bitmap is opened, so that the table file can be told from it without asking
// the system about the bitmap again. Not known on a system whose two names
// can never be one file.
struct FileIdentity {
    bool known = false;
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
};

#ifndef BMPTABLE_DOS
// A stream that reads size bytes from bytes, which must stay valid until it
// is closed; gives nullptr when there is no room for it.
std::FILE* open_bytes(const void* bytes, std::size_t size);
#endif

// Whether anything, a link to nothing included, has the name; false too
// when the system cannot say.
bool name_taken(const char* name);

// Opens name for binary reading and fills identity; gives no_file when it
// cannot be opened or is a directory.
Handle open_for_reading(const char* name, FileIdentity& identity);

// A file written in place of another is a new file in the other's folder
// until it is whole, and replaces it by a rename only then: a failed run
// leaves the old file as it was, or none. One replacement is pending at a
// time; its name is kept in a fixed buffer, which the signal handlers of
// prepare_process() remove.

// Creates the file to write in place of name, which must stay valid until
// the replacement is committed or discarded. A device named by name, such as
// /dev/null, is opened to be written straight, as it holds nothing to lose.
// Gives no_file, creating nothing and never waiting, when name is a folder or
// a file that cannot be written, neither a file nor a device (a FIFO, a
// socket), a file mounted there (EBUSY, where the system can tell), when its
// folder takes no new file, or when name is the file of keep (under another
// name, through a link), which is also taken to be so when it cannot be told.
// keep may be null: no file to keep.
Handle create_replacement(const char* name, const FileIdentity* keep);

// Whether a commit may put the new file in place of one already there.
enum class Existing { replace, keep };

// Closes file and puts it in place of name; gives false when the close or the
// rename fails, or, with Existing::keep, when name is there already, the new
// file then removed and name left as it was.
bool commit_replacement(Handle file, const char* name, Existing existing = Existing::replace);
// The two ways of commit_replacement(), apart, so that a program that only
// replaces carries nothing of the other.
bool commit_over(Handle file, const char* name);
bool commit_unless_there(Handle file, const char* name);
inline bool commit_replacement(Handle file, const char* name, Existing existing)
{
    return existing == Existing::replace ? commit_over(file, name) : commit_unless_there(file, name);
}

// Closes file and removes it, leaving name as it was. Cannot fail.
void discard_replacement(Handle file);

// What read_some() gives for a read that fails, as opposed to the end.
inline constexpr std::size_t read_failed = ~std::size_t{0};

// Reads at most count bytes, handing over what has come without waiting for
// more; gives 0 at the end of the file and read_failed when the read fails.
std::size_t read_some(Handle file, unsigned char* destination, std::size_t count);

// Writes all count bytes; gives false when they could not all be written.
bool write_all(Handle file, const char* bytes, std::size_t count);

// Closes file; gives false when the system reports a failure.
bool close(Handle file);

// The process's standard output, set up to pass bytes through unchanged;
// no_file where a write there would harm the run, which then says nothing.
Handle console();

} // namespace platform

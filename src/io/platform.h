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
inline constexpr std::size_t table_buffer_size = 65536;
#endif

// Makes writes that fail end as failed calls, never as a signal or a prompt
// that stops the process. Fails silently: the calls then fail as they would.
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

// Opens name for binary reading and fills identity; gives no_file when it
// cannot be opened or is a directory.
Handle open_for_reading(const char* name, FileIdentity& identity);

// Creates name, or empties it if it is a plain file, for binary writing;
// gives no_file when that fails, and also, leaving the file untouched, when
// name is the file of input (under another name, through a link).
Handle create_for_writing(const char* name, const FileIdentity& input);

// Reads at most count bytes, handing over what has come without waiting for
// more; gives 0 at the end of the file and when the read fails.
std::size_t read_some(Handle file, unsigned char* destination, std::size_t count);

// Writes all count bytes; gives false when they could not all be written.
bool write_all(Handle file, const char* bytes, std::size_t count);

// Closes file; gives false when the system reports a failure.
bool close(Handle file);

// The process's standard output, set up to pass bytes through unchanged.
Handle console();

} // namespace platform

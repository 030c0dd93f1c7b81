// What the hosted platform layer (platform.cpp) asks of the system under it:
// each call once, over POSIX in posix.cpp (Linux, WebAssembly's file
// system) and over Windows in windows.cpp. The build compiles one of them.
// Calls that fail leave errno set, as the C library's do.
#pragma once

#include <climits>
#include <csignal>
#include <cstddef>

#include "io/platform.h"

namespace hosted {

// The longest name the file calls below take, in bytes.
#ifdef _WIN32
// MAX_PATH: longer names need the \\?\ form, which the C library's calls do
// not take.
inline constexpr std::size_t longest_name = 260;
#else
inline constexpr std::size_t longest_name = PATH_MAX;
#endif

// The signals that interrupt a run; each removes the pending replacement.
inline constexpr int interrupting_signals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
#ifdef SIGBREAK
    SIGBREAK,
#endif
};

// Opening, each call once, binary and not inherited by other programs;
// each gives -1 on failure. open_to_read() opens name for reading;
// open_as_it_is() opens what is there for writing without changing it,
// never waiting for a reader nor making it the process's terminal;
// create_new() creates a plain file that is not there yet (EEXIST when it
// is); open_null_device() opens the null device for reading and writing.
int open_to_read(const char* name);
int open_as_it_is(const char* name);
int create_new(const char* name);
int open_null_device();

// Reads or writes at most count bytes once; gives the count done, or -1.
long long read_file(int file, void* into, std::size_t count);
long long write_file(int file, const void* from, std::size_t count);
// Closes file, or removes name; gives 0, or -1 on failure.
int close_file(int file);
int remove_file(const char* name);
// Puts from in place of to, replacing what is there; gives 0 or -1.
int rename_over(const char* from, const char* to);
// Puts from at to only where nothing is there; gives 0, or -1, with EEXIST
// when to is there.
int rename_unless_there(const char* from, const char* to);

// What an open file is.
enum class Kind { folder, file, device, other };
// Tells what file is and, when identity is given, what tells it apart
// (identity->known false where the system cannot say); false when the
// system gives no status.
bool kind_of(int file, Kind& kind, platform::FileIdentity* identity);

// Whether name itself, not a file a link leads to, is where a file system or
// a file is mounted, which no rename may replace. False where the system
// cannot say.
bool is_mount_point(const char* name);
// Makes writes to file, a device opened by open_as_it_is(), wait again;
// gives false when it cannot.
bool writes_wait(int file);
// Whether c ends the folder part of a name. Cannot fail.
bool separates_folder(char c);
// The number of the process, for names no other run starts from.
unsigned process_number();

// Whether standard descriptor 0, 1 or 2 is closed. Cannot fail.
bool standard_closed(int standard);
// Has standard input pass bytes through unchanged. Fails silently.
void read_input_as_bytes();
// Has signal_number call handler unless it is ignored, the other
// interrupting signals held off while the handler runs. Fails silently.
void catch_signal(int signal_number, void (*handler)(int));
// Holds the interrupting signals off until release_signals(), where the
// system can, so that a handler never sees a change half made; no hold is
// made inside another. Cannot fail.
void hold_signals();
void release_signals();

} // namespace hosted

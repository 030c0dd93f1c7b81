// The platform of systems with a C library, the same for each: the checks
// before a replacement file, its name, and the loops around the calls, over
// the system's own calls in system.h (posix.cpp, windows.cpp).
#include "io/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "hosted/system.h"
#include "io/replacement.h"

namespace {

using hosted::close_file;

// Whether file, whose identity is given, may be the file of keep: also when
// either identity is not known, so that a file that cannot be told apart is
// never taken for another.
bool may_be_kept(const platform::FileIdentity& identity, const platform::FileIdentity& keep)
{
    return !keep.known || !identity.known || (identity.volume == keep.volume && identity.index == keep.index);
}

// Opens name by open_once, again when a signal interrupts the call; gives -1
// on failure.
int open_file(const char* name, int (*open_once)(const char*))
{
    for (;;) {
        const int file = open_once(name);
        if (file != -1 || errno != EINTR)
            return file;
    }
}

// The pending replacement's name: the folder, these, and letters made up.
constexpr std::string_view temporary_prefix = ".bmptable-";
constexpr std::size_t unique_letters = 6;

// Ends the process by the signal it caught, as it would have ended without
// the handler, once the pending replacement is closed and removed (Windows
// removes no open file, and runs the handler beside the program). Uses only
// calls that are safe in a signal handler.
extern "C" void remove_replacement_and_end(int signal_number)
{
    replacement::remove_pending();
    (void)std::signal(signal_number, SIG_DFL);
    (void)std::raise(signal_number);
}

} // namespace

namespace replacement {

// Zeroed storage, not a part of the program file.
char pending_name[hosted::longest_name + 1];
const std::size_t longest_folder = hosted::longest_name - temporary_prefix.size() - unique_letters;

bool separates_folder(char c) { return hosted::separates_folder(c); }

// A new file, plain as any file the program creates.
platform::Handle create_unique(char* name, std::size_t folder_size)
{
    char* const letters = name + folder_size + temporary_prefix.size();
    std::memcpy(name + folder_size, temporary_prefix.data(), temporary_prefix.size());
    letters[unique_letters] = '\0';
    // Names taken by other runs, or planted, are passed over; the exclusive
    // create never opens a file that is already there.
    constexpr int attempts = 100;
    // The process number and where the system put the stack, so that no two
    // runs start from the same name.
    const char here = 0;
    std::uint64_t seed =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&here)) << 20 ^ hosted::process_number();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        seed = seed * 6364136223846793005U + 1442695040888963407U;
        std::uint64_t bits = seed >> 32;
        for (std::size_t i = 0; i < unique_letters; ++i, bits >>= 5)
            letters[i] = "abcdefghijklmnopqrstuvwxyz012345"[bits & 31u];
        const int file = open_file(name, hosted::create_new);
        if (file != -1 || errno != EEXIST)
            return file;
    }
    return platform::no_file;
}

void remove_file(const char* name)
{
    const int error = errno;
    (void)hosted::remove_file(name);
    errno = error;
}

bool rename_over(const char* from, const char* to) { return hosted::rename_over(from, to) == 0; }

bool rename_unless_there(const char* from, const char* to) { return hosted::rename_unless_there(from, to) == 0; }

// The signals are held for either.
void hold(bool /*committing*/) { hosted::hold_signals(); }

void release() { hosted::release_signals(); }

} // namespace replacement

namespace platform {

void prepare_process()
{
    // A closed standard descriptor would be the next file opened, and the
    // console's report would go into the table.
    for (int standard = 0; standard <= 2; ++standard) {
        if (hosted::standard_closed(standard)) {
            const int opened = hosted::open_null_device();
            if (opened != standard && opened != -1)
                (void)close_file(opened);
        }
    }
    hosted::read_input_as_bytes();
    // A console whose reader has gone and a file that reaches the size limit
    // both refuse writes; the run must then end with its own status, not be
    // killed by the signal such writes raise.
#ifdef SIGPIPE
    (void)std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
    // A signal ignored when the program starts (nohup, a background job)
    // stays ignored.
    for (const int signal_number : hosted::interrupting_signals)
        hosted::catch_signal(signal_number, remove_replacement_and_end);
}

Handle open_for_reading(const char* name, FileIdentity& identity)
{
    const Handle file = open_file(name, hosted::open_to_read);
    if (file == no_file)
        return no_file;
    // Some systems open a directory for reading; it is no bitmap either way.
    // The one status taken also tells the file apart, for the table file's
    // check.
    hosted::Kind kind;
    if (!hosted::kind_of(file, kind, &identity) || kind == hosted::Kind::folder) {
        (void)close_file(file);
        return no_file;
    }
    return file;
}

Handle create_replacement(const char* name, const FileIdentity* keep)
{
    // What is there now, opened for writing without changing it or waiting
    // for a reader, so that a folder or a file that may not be written is
    // refused as a plain create would refuse it, and a name for the kept
    // file is refused while that file is whole.
    const Handle existing = open_file(name, hosted::open_as_it_is);
    if (existing == no_file)
        return errno == ENOENT ? replacement::create_beside(name) : no_file;
    hosted::Kind kind;
    FileIdentity identity;
    if (!hosted::kind_of(existing, kind, keep != nullptr ? &identity : nullptr) ||
        (keep != nullptr && may_be_kept(identity, *keep))) {
        (void)close_file(existing);
        return no_file;
    }
    if (kind == hosted::Kind::device) {
        if (hosted::writes_wait(existing))
            return existing;
    } else if (kind == hosted::Kind::file) {
        // Said now, rather than as a failed write once the table is made.
        const bool mounted = hosted::is_mount_point(name);
        (void)close_file(existing);
        if (!mounted)
            return replacement::create_beside(name);
        errno = EBUSY;
        return no_file;
    }
    // A FIFO with a reader, say: nothing a table could replace.
    (void)close_file(existing);
    errno = EINVAL;
    return no_file;
}

std::size_t read_some(Handle file, unsigned char* destination, std::size_t count)
{
    for (;;) {
        const long long got = hosted::read_file(file, destination, count);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return read_failed;
    }
}

bool write_all(Handle file, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const long long done = hosted::write_file(file, bytes, count);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        bytes += done;
        count -= static_cast<std::size_t>(done);
    }
    return true;
}

bool close(Handle file) { return close_file(file) == 0; }

} // namespace platform

// The platform of systems with a C library, the same for each: the
// replacement file, the checks before it and the loops around the calls,
// over the system's own calls in system.h (posix.cpp, windows.cpp).
#include "io/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "hosted/system.h"

namespace {

using hosted::close_file;
using hosted::remove_file;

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

// The replacement file of the run, when one is pending: its name, in full,
// and its handle. `pending` is set only once the name is whole and the file
// exists, and cleared before the name changes, so that a signal handler can
// read them at any moment.
constexpr std::string_view temporary_prefix = ".bmptable-";
constexpr std::size_t unique_letters = 6;
// Zeroed storage, not a part of the program file.
struct Replacement {
    char name[hosted::longest_name + 1];
    platform::Handle file;
    volatile std::sig_atomic_t pending;
};
Replacement replacement;

// Ends the process by the signal it caught, as it would have ended without
// the handler, once the pending replacement is closed and removed (Windows
// removes no open file, and runs the handler beside the program). Uses only
// calls that are safe in a signal handler.
extern "C" void remove_replacement_and_end(int signal_number)
{
    if (replacement.pending != 0) {
        (void)close_file(replacement.file);
        (void)remove_file(replacement.name);
    }
    (void)std::signal(signal_number, SIG_DFL);
    (void)std::raise(signal_number);
}

// Holds off the interrupting signals while the replacement changes, so that
// the handler never sees a file without its name or a name without its file.
// Cannot fail.
class SignalsHeld {
public:
    SignalsHeld() { hosted::hold_signals(); }
    ~SignalsHeld() { hosted::release_signals(); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// Creates a new file, plain as any file the program creates, under an unused
// name in the folder of name, and makes it the pending replacement; gives
// no_file when the folder takes no new file or the name would be too long.
platform::Handle create_temporary_beside(const char* name)
{
    std::size_t folder_size = std::strlen(name);
    while (folder_size > 0 && !hosted::separates_folder(name[folder_size - 1]))
        --folder_size;
    const std::size_t name_size = folder_size + temporary_prefix.size() + unique_letters;
    if (name_size > hosted::longest_name)
        return platform::no_file;

    const SignalsHeld held;
    char* const letters = replacement.name + folder_size + temporary_prefix.size();
    std::memcpy(replacement.name, name, folder_size);
    std::memcpy(replacement.name + folder_size, temporary_prefix.data(), temporary_prefix.size());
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
        const int file = open_file(replacement.name, hosted::create_new);
        if (file != -1) {
            replacement.file = file;
            replacement.pending = 1;
            return file;
        }
        if (errno != EEXIST)
            return platform::no_file;
    }
    return platform::no_file;
}

// Whether file is the pending replacement. Cannot fail.
bool is_pending_replacement(platform::Handle file) { return replacement.pending != 0 && replacement.file == file; }

} // namespace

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
        return errno == ENOENT ? create_temporary_beside(name) : no_file;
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
            return create_temporary_beside(name);
        errno = EBUSY;
        return no_file;
    }
    // A FIFO with a reader, say: nothing a table could replace.
    (void)close_file(existing);
    errno = EINVAL;
    return no_file;
}

namespace {

// Closes the pending replacement file and puts it at name by put_in_place,
// signals held; false when either fails, the file then removed with errno
// kept.
bool commit_by(Handle file, const char* name, int (*put_in_place)(const char*, const char*))
{
    if (!is_pending_replacement(file))
        return close_file(file) == 0;
    const bool closed = close_file(file) == 0;
    const SignalsHeld held;
    const bool renamed = closed && put_in_place(replacement.name, name) == 0;
    if (!renamed) {
        const int error = errno;
        (void)remove_file(replacement.name);
        errno = error;
    }
    replacement.pending = 0;
    replacement.file = no_file;
    return renamed;
}

} // namespace

bool commit_over(Handle file, const char* name) { return commit_by(file, name, hosted::rename_over); }

bool commit_unless_there(Handle file, const char* name) { return commit_by(file, name, hosted::rename_unless_there); }

void discard_replacement(Handle file)
{
    if (file == no_file)
        return;
    const bool pending = is_pending_replacement(file);
    (void)close_file(file);
    if (!pending)
        return;
    const SignalsHeld held;
    (void)remove_file(replacement.name);
    replacement.pending = 0;
    replacement.file = no_file;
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

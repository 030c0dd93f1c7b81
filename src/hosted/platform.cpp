// The file calls of systems with a C library: POSIX (Linux, WebAssembly's
// file system) and Windows, whose C library names the same calls with an
// underscore.
#include "io/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <climits>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using Stat = struct _stat64;
int stat_of(int file, Stat* status) { return _fstat64(file, status); }
int open_once(const char* name, int flags) { return _open(name, flags | _O_BINARY, _S_IREAD | _S_IWRITE); }
long long read_file(int file, void* into, std::size_t count) { return _read(file, into, static_cast<unsigned>(count)); }
long long write_file(int file, const void* from, std::size_t count)
{
    return _write(file, from, static_cast<unsigned>(count));
}
int close_file(int file) { return _close(file); }
int remove_file(const char* name) { return _unlink(name); }
// The C library has no streams over memory: a temporary file of the bytes,
// which the system removes when it is closed.
std::FILE* stream_of_bytes(const void* bytes, std::size_t size)
{
    char folder[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "bmp", 0, name) == 0)
        return nullptr;
    const int file = _open(name, _O_RDWR | _O_BINARY | _O_TEMPORARY | _O_SHORT_LIVED);
    std::FILE* stream = file >= 0 ? _fdopen(file, "w+b") : nullptr;
    if (stream == nullptr) {
        if (file >= 0)
            (void)_close(file);
        (void)DeleteFileA(name);
        return nullptr;
    }
    if (std::fwrite(bytes, 1, size, stream) != size || std::fseek(stream, 0, SEEK_SET) != 0) {
        (void)std::fclose(stream);
        return nullptr;
    }
    return stream;
}
// Windows has no links for the C library's calls to follow.
bool something_named(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }
int rename_over(const char* from, const char* to) { return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1; }
// Fails, with EEXIST when to is there.
int rename_unless_there(const char* from, const char* to)
{
    if (MoveFileExA(from, to, 0))
        return 0;
    const DWORD error = GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EIO;
    return -1;
}
bool is_mount_point(const char* /*name*/) { return false; }
bool writes_wait(int /*file*/) { return true; }
unsigned process_number() { return static_cast<unsigned>(_getpid()); }
constexpr int no_terminal = 0;
constexpr int no_wait = 0;
constexpr const char* null_device = "NUL";
// Long names need the \\?\ form, which the C library's calls do not take.
constexpr std::size_t longest_name = MAX_PATH;

// NTFS and FAT number a file within its volume; links share the number.
// Fails when the system cannot say, as for a device.
bool identity_of(int file, const Stat& /*status*/, platform::FileIdentity& identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(file)), &information))
        return false;
    identity = {.known = true,
                .volume = information.dwVolumeSerialNumber,
                .index = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
    return true;
}

bool separates_folder(char c) { return c == '/' || c == '\\' || c == ':'; }
#else
using Stat = struct stat;
int stat_of(int file, Stat* status) { return fstat(file, status); }
int open_once(const char* name, int flags) { return open(name, flags | O_CLOEXEC, 0666); }
long long read_file(int file, void* into, std::size_t count) { return read(file, into, count); }
long long write_file(int file, const void* from, std::size_t count) { return write(file, from, count); }
int close_file(int file) { return close(file); }
int remove_file(const char* name) { return unlink(name); }
std::FILE* stream_of_bytes(const void* bytes, std::size_t size)
{
    return fmemopen(const_cast<void*>(bytes), size, "rb");
}
// A link counts, even one to nothing.
bool something_named(const char* name)
{
    struct stat status {};
    return lstat(name, &status) == 0;
}
int rename_over(const char* from, const char* to) { return std::rename(from, to); }

// Puts from at to only where nothing is there; fails as rename() does, and
// with EEXIST when to is there. A second name made and the first removed is
// as sure as the system's own call, where it has none.
int rename_unless_there(const char* from, const char* to)
{
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned no_replace = 1; // RENAME_NOREPLACE of <linux/fs.h>
    if (syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, no_replace) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
#ifdef __EMSCRIPTEN__
    // The page's file system in memory has no hard links, and nothing but
    // the one program changes it.
    if (something_named(to)) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(from, to);
#else
    if (link(from, to) != 0)
        return -1;
    (void)unlink(from);
    return 0;
#endif
}

// Whether name itself, not a file a link leads to, is where a file system or
// a file is mounted, which no rename may replace. False where the system
// cannot say.
bool is_mount_point(const char* name)
{
#if defined(__linux__) && defined(SYS_statx)
    // The head of the kernel's statx record, 256 bytes in all, as
    // <linux/stat.h> lays it out; neither C library spells it the same.
    struct {
        std::uint32_t mask;
        std::uint32_t block_size;
        std::uint64_t attributes;
        unsigned char rest[240];
    } status;
    constexpr std::uint64_t mount_root = 0x2000; // STATX_ATTR_MOUNT_ROOT
    return syscall(SYS_statx, AT_FDCWD, name, AT_SYMLINK_NOFOLLOW, 0u, &status) == 0 &&
           (status.attributes & mount_root) != 0;
#else
    (void)name;
    return false;
#endif
}

// Makes writes to file, a device opened with no_wait, wait again; gives false
// when it cannot.
bool writes_wait(int file)
{
    const int flags = fcntl(file, F_GETFL);
    return flags != -1 && fcntl(file, F_SETFL, flags & ~O_NONBLOCK) == 0;
}
unsigned process_number() { return static_cast<unsigned>(getpid()); }
constexpr int no_terminal = O_NOCTTY;
// A FIFO with no reader opens at once, failing, rather than waiting for one.
constexpr int no_wait = O_NONBLOCK;
constexpr const char* null_device = "/dev/null";
constexpr std::size_t longest_name = PATH_MAX;

// Links share the device and the inode; never fails.
bool identity_of(int /*file*/, const Stat& status, platform::FileIdentity& identity)
{
    identity = {.known = true,
                .volume = static_cast<std::uint64_t>(status.st_dev),
                .index = static_cast<std::uint64_t>(status.st_ino)};
    return true;
}

bool separates_folder(char c) { return c == '/'; }
#endif

// Whether file, whose status is given, may be the file of keep: also when
// either identity is not known, so that a file that cannot be told apart is
// never taken for another.
bool may_be_kept(int file, const Stat& status, const platform::FileIdentity& keep)
{
    platform::FileIdentity identity;
    return !keep.known || !identity_of(file, status, identity) ||
           (identity.volume == keep.volume && identity.index == keep.index);
}

// Opens name, again when a signal interrupts the call; gives -1 on failure.
int open_file(const char* name, int flags)
{
    for (;;) {
        const int file = open_once(name, flags);
        if (file != -1 || errno != EINTR)
            return file;
    }
}

// The signals that interrupt a run; each removes the pending replacement.
constexpr int interrupting_signals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
#ifdef SIGBREAK
    SIGBREAK,
#endif
};

// The replacement file of the run, when one is pending: its name, in full,
// and its handle. `pending` is set only once the name is whole and the file
// exists, and cleared before the name changes, so that a signal handler can
// read them at any moment.
constexpr std::string_view temporary_prefix = ".bmptable-";
constexpr std::size_t unique_letters = 6;
// Zeroed storage, not a part of the program file.
struct Replacement {
    char name[longest_name + 1];
    platform::Handle file;
    volatile std::sig_atomic_t pending;
};
Replacement replacement;

// Ends the process by the signal it caught, as it would have ended without
// the handler, once the pending replacement is removed. Uses only calls that
// are safe in a signal handler.
extern "C" void remove_replacement_and_end(int signal_number)
{
    if (replacement.pending != 0) {
#ifdef _WIN32
        // Windows removes no open file; the handler runs beside the program.
        (void)close_file(replacement.file);
#endif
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
    SignalsHeld()
    {
#ifndef _WIN32
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : interrupting_signals)
            sigaddset(&held, signal_number);
        (void)sigprocmask(SIG_BLOCK, &held, &previous_);
#endif
    }
    ~SignalsHeld()
    {
#ifndef _WIN32
        (void)sigprocmask(SIG_SETMASK, &previous_, nullptr);
#endif
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
#ifndef _WIN32
    sigset_t previous_;
#endif
};

// Creates a new file, plain as any file the program creates, under an unused
// name in the folder of name, and makes it the pending replacement; gives
// no_file when the folder takes no new file or the name would be too long.
platform::Handle create_temporary_beside(const char* name)
{
    std::size_t folder_size = std::strlen(name);
    while (folder_size > 0 && !separates_folder(name[folder_size - 1]))
        --folder_size;
    const std::size_t name_size = folder_size + temporary_prefix.size() + unique_letters;
    if (name_size > longest_name)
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
    std::uint64_t seed = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&here)) << 20 ^ process_number();
    for (int attempt = 0; attempt < attempts; ++attempt) {
        seed = seed * 6364136223846793005U + 1442695040888963407U;
        std::uint64_t bits = seed >> 32;
        for (std::size_t i = 0; i < unique_letters; ++i, bits >>= 5)
            letters[i] = "abcdefghijklmnopqrstuvwxyz012345"[bits & 31u];
        const int file = open_file(replacement.name, O_WRONLY | O_CREAT | O_EXCL);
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
#ifdef _WIN32
        const bool closed = _get_osfhandle(standard) == -1;
#else
        const bool closed = fcntl(standard, F_GETFD) == -1 && errno == EBADF;
#endif
        if (closed) {
            const int opened = open_once(null_device, O_RDWR);
            if (opened != standard && opened != -1)
                (void)close_file(opened);
        }
    }
#ifdef _WIN32
    // Standard input may carry a picture: bytes, not text whose CR LF and
    // Ctrl-Z the C library would take out.
    (void)_setmode(0, _O_BINARY);
#endif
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
    for (const int signal_number : interrupting_signals) {
#ifdef _WIN32
        if (std::signal(signal_number, remove_replacement_and_end) == SIG_IGN)
            (void)std::signal(signal_number, SIG_IGN);
#else
        struct sigaction action = {};
        if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
            continue;
        action.sa_handler = remove_replacement_and_end;
        action.sa_flags = 0;
        sigemptyset(&action.sa_mask);
        for (const int other : interrupting_signals)
            sigaddset(&action.sa_mask, other);
        (void)sigaction(signal_number, &action, nullptr);
#endif
    }
}

Handle open_for_reading(const char* name, FileIdentity& identity)
{
    const Handle file = open_file(name, O_RDONLY);
    if (file == no_file)
        return no_file;
    // Some systems open a directory for reading; it is no bitmap either way.
    // The one status taken also tells the file apart, for the table file's
    // check.
    Stat status;
    if (stat_of(file, &status) != 0 || (status.st_mode & S_IFMT) == S_IFDIR) {
        (void)close_file(file);
        return no_file;
    }
    identity = {};
    (void)identity_of(file, status, identity);
    return file;
}

Handle create_replacement(const char* name, const FileIdentity* keep)
{
    // What is there now, opened for writing without changing it or waiting
    // for a reader, so that a folder or a file that may not be written is
    // refused as a plain create would refuse it, and a name for the kept
    // file is refused while that file is whole.
    const Handle existing = open_file(name, O_WRONLY | no_terminal | no_wait);
    if (existing == no_file)
        return errno == ENOENT ? create_temporary_beside(name) : no_file;
    Stat status;
    if (stat_of(existing, &status) != 0 || (keep != nullptr && may_be_kept(existing, status, *keep))) {
        (void)close_file(existing);
        return no_file;
    }
    const auto type = status.st_mode & S_IFMT;
    if (type == S_IFCHR || type == S_IFBLK) {
        if (writes_wait(existing))
            return existing;
    } else if (type == S_IFREG) {
        // Said now, rather than as a failed write once the table is made.
        const bool mounted = is_mount_point(name);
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

bool commit_over(Handle file, const char* name) { return commit_by(file, name, rename_over); }

bool commit_unless_there(Handle file, const char* name) { return commit_by(file, name, rename_unless_there); }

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
        const long long got = read_file(file, destination, count);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return read_failed;
    }
}

bool write_all(Handle file, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const long long done = write_file(file, bytes, count);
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

bool name_taken(const char* name) { return something_named(name); }

std::FILE* open_bytes(const void* bytes, std::size_t size) { return stream_of_bytes(bytes, size); }

Handle console()
{
#ifdef _WIN32
    // Wine, started with standard input and output closed, leaves its own
    // files in their place: the folder it runs in, and its connection to its
    // server, which one write breaks, ending the process there and then. An
    // output of pipe type behind a folder as input is taken to be that
    // connection and not written; Windows itself never gives a folder as
    // standard input.
    FILE_STANDARD_INFO input;
    if (GetFileInformationByHandleEx(reinterpret_cast<HANDLE>(_get_osfhandle(0)), FileStandardInfo, &input,
                                     sizeof input) &&
        input.Directory && GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(1))) == FILE_TYPE_PIPE)
        return no_file;
    // In text mode the console would turn our CR LF into CR CR LF.
    (void)_setmode(1, _O_BINARY);
#endif
    return 1;
}

} // namespace platform

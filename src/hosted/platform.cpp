// The file calls of systems with a C library: POSIX (Linux, WebAssembly's
// file system) and Windows, whose C library names the same calls with an
// underscore.
#include "io/platform.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using Stat = struct _stat64;
int stat_of(int file, Stat* status) { return _fstat64(file, status); }
int open_file(const char* name, int flags) { return _open(name, flags | _O_BINARY, _S_IREAD | _S_IWRITE); }
long long read_file(int file, void* into, std::size_t count)
{
    return _read(file, into, static_cast<unsigned>(count));
}
long long write_file(int file, const void* from, std::size_t count)
{
    return _write(file, from, static_cast<unsigned>(count));
}
int close_file(int file) { return _close(file); }
int empty_file(int file) { return _chsize_s(file, 0) == 0 ? 0 : -1; }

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
#else
using Stat = struct stat;
int stat_of(int file, Stat* status) { return fstat(file, status); }
int open_file(const char* name, int flags) { return open(name, flags | O_CLOEXEC, 0666); }
long long read_file(int file, void* into, std::size_t count) { return read(file, into, count); }
long long write_file(int file, const void* from, std::size_t count) { return write(file, from, count); }
int close_file(int file) { return close(file); }
int empty_file(int file) { return ftruncate(file, 0); }

// Links share the device and the inode. Cannot fail.
bool identity_of(int /*file*/, const Stat& status, platform::FileIdentity& identity)
{
    identity = {.known = true,
                .volume = static_cast<std::uint64_t>(status.st_dev),
                .index = static_cast<std::uint64_t>(status.st_ino)};
    return true;
}
#endif

// Whether file, whose status is given, is the file of input; false when
// either is not known.
bool is_input(int file, const Stat& status, const platform::FileIdentity& input)
{
    platform::FileIdentity identity;
    return input.known && identity_of(file, status, identity) && identity.volume == input.volume &&
           identity.index == input.index;
}

} // namespace

namespace platform {

void prepare_process()
{
    // A console whose reader has gone and a file that reaches the size limit
    // both refuse writes; the run must then end with its own status, not be
    // killed by the signal such writes raise.
#ifdef SIGPIPE
    (void)std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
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

Handle create_for_writing(const char* name, const FileIdentity& input)
{
    // Opened without emptying it, so that a name for the bitmap itself can be
    // refused while the bitmap is still whole. Only a plain file is emptied:
    // a device such as /dev/null takes the table as it is.
    const Handle file = open_file(name, O_WRONLY | O_CREAT);
    if (file == no_file)
        return no_file;
    Stat status;
    if (stat_of(file, &status) != 0 || is_input(file, status, input) ||
        ((status.st_mode & S_IFMT) == S_IFREG && empty_file(file) != 0)) {
        (void)close_file(file);
        return no_file;
    }
    return file;
}

std::size_t read_some(Handle file, unsigned char* destination, std::size_t count)
{
    for (;;) {
        const long long got = read_file(file, destination, count);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return 0;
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

Handle console()
{
#ifdef _WIN32
    // In text mode the console would turn our CR LF into CR CR LF.
    (void)_setmode(1, _O_BINARY);
#endif
    return 1;
}

} // namespace platform

// The system under the hosted layer on Windows, whose C library names the
// POSIX file calls with an underscore; the rest is the system's own.
#include "hosted/system.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// Opens name, once; gives -1 on failure.
int open_once(const char* name, int flags) { return _open(name, flags | _O_BINARY, _S_IREAD | _S_IWRITE); }

// The C library gives the system's handle as an integer.
HANDLE system_handle(int file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(file)); // NOLINT(performance-no-int-to-ptr)
}

} // namespace

namespace hosted {

int open_to_read(const char* name) { return open_once(name, O_RDONLY); }
int open_as_it_is(const char* name) { return open_once(name, O_WRONLY); }
int create_new(const char* name) { return open_once(name, O_WRONLY | O_CREAT | O_EXCL); }
int open_null_device() { return open_once("NUL", O_RDWR); }

long long read_file(int file, void* into, std::size_t count) { return _read(file, into, static_cast<unsigned>(count)); }
long long write_file(int file, const void* from, std::size_t count)
{
    return _write(file, from, static_cast<unsigned>(count));
}
int close_file(int file) { return _close(file); }
int remove_file(const char* name) { return _unlink(name); }
int rename_over(const char* from, const char* to) { return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? 0 : -1; }

int rename_unless_there(const char* from, const char* to)
{
    if (MoveFileExA(from, to, 0))
        return 0;
    const DWORD error = GetLastError();
    errno = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? EEXIST : EIO;
    return -1;
}

// NTFS and FAT number a file within its volume; links share the number. The
// system cannot say for a device.
bool kind_of(int file, Kind& kind, platform::FileIdentity* identity)
{
    struct _stat64 status;
    if (_fstat64(file, &status) != 0)
        return false;
    const auto type = status.st_mode & S_IFMT;
    kind = type == S_IFDIR                      ? Kind::folder
           : type == S_IFREG                    ? Kind::file
           : type == S_IFCHR || type == S_IFBLK ? Kind::device
                                                : Kind::other;
    if (identity == nullptr)
        return true;
    *identity = {};
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(system_handle(file), &information))
        *identity = {.known = true,
                     .volume = information.dwVolumeSerialNumber,
                     .index = std::uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow};
    return true;
}

bool is_mount_point(const char* /*name*/) { return false; }

bool writes_wait(int /*file*/) { return true; }

bool separates_folder(char c) { return c == '/' || c == '\\' || c == ':'; }

unsigned process_number() { return static_cast<unsigned>(_getpid()); }

bool standard_closed(int standard) { return _get_osfhandle(standard) == -1; }

// Standard input may carry a picture: bytes, not text whose CR LF and Ctrl-Z
// the C library would take out.
void read_input_as_bytes() { (void)_setmode(0, _O_BINARY); }

// The handler runs beside the program, which goes on meanwhile; no signal
// can be held.
void catch_signal(int signal_number, void (*handler)(int))
{
    if (std::signal(signal_number, handler) == SIG_IGN)
        (void)std::signal(signal_number, SIG_IGN);
}

void hold_signals() {}

void release_signals() {}

} // namespace hosted

namespace platform {

// Windows has no links for the C library's calls to follow.
bool name_taken(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

// The C library has no streams over memory: a temporary file of the bytes,
// which the system removes when it is closed.
std::FILE* open_bytes(const void* bytes, std::size_t size)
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

Handle console()
{
    // Wine, started with standard input and output closed, leaves its own
    // files in their place: the folder it runs in, and its connection to its
    // server, which one write breaks, ending the process there and then. An
    // output of pipe type behind a folder as input is taken to be that
    // connection and not written; Windows itself never gives a folder as
    // standard input.
    FILE_STANDARD_INFO input;
    if (GetFileInformationByHandleEx(system_handle(0), FileStandardInfo, &input, sizeof input) && input.Directory &&
        GetFileType(system_handle(1)) == FILE_TYPE_PIPE)
        return no_file;
    // In text mode the console would turn our CR LF into CR CR LF.
    (void)_setmode(1, _O_BINARY);
    return 1;
}

} // namespace platform

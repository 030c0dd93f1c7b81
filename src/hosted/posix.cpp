// The system under the hosted layer on POSIX: Linux and the other POSIX
// systems, and the file system Emscripten gives WebAssembly.
#include "hosted/system.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Opens name, once; gives -1 on failure.
int open_once(const char* name, int flags) { return open(name, flags | O_CLOEXEC, 0666); }

// The signals that were held when hold_signals() was called; zeroed storage.
sigset_t signals_before_hold;

} // namespace

namespace hosted {

int open_to_read(const char* name) { return open_once(name, O_RDONLY); }
// A FIFO with no reader opens at once, failing, rather than waiting for one.
int open_as_it_is(const char* name) { return open_once(name, O_WRONLY | O_NOCTTY | O_NONBLOCK); }
int create_new(const char* name) { return open_once(name, O_WRONLY | O_CREAT | O_EXCL); }
int open_null_device() { return open_once("/dev/null", O_RDWR); }

long long read_file(int file, void* into, std::size_t count) { return read(file, into, count); }
long long write_file(int file, const void* from, std::size_t count) { return write(file, from, count); }
int close_file(int file) { return close(file); }
int remove_file(const char* name) { return unlink(name); }
int rename_over(const char* from, const char* to) { return std::rename(from, to); }

// A second name made and the first removed is as sure as the system's own
// call, where it has none.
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
    if (platform::name_taken(to)) {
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

// Links share the device and the inode.
bool kind_of(int file, Kind& kind, platform::FileIdentity* identity)
{
    struct stat status;
    if (fstat(file, &status) != 0)
        return false;
    const auto type = status.st_mode & S_IFMT;
    kind = type == S_IFDIR                      ? Kind::folder
           : type == S_IFREG                    ? Kind::file
           : type == S_IFCHR || type == S_IFBLK ? Kind::device
                                                : Kind::other;
    if (identity != nullptr)
        *identity = {.known = true,
                     .volume = static_cast<std::uint64_t>(status.st_dev),
                     .index = static_cast<std::uint64_t>(status.st_ino)};
    return true;
}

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

bool writes_wait(int file)
{
    const int flags = fcntl(file, F_GETFL);
    return flags != -1 && fcntl(file, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

bool separates_folder(char c) { return c == '/'; }

unsigned process_number() { return static_cast<unsigned>(getpid()); }

bool standard_closed(int standard) { return fcntl(standard, F_GETFD) == -1 && errno == EBADF; }

void read_input_as_bytes() {}

void catch_signal(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
    if (sigaction(signal_number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
        return;
    action.sa_handler = handler;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    for (const int other : interrupting_signals)
        sigaddset(&action.sa_mask, other);
    (void)sigaction(signal_number, &action, nullptr);
}

void hold_signals()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : interrupting_signals)
        sigaddset(&held, signal_number);
    (void)sigprocmask(SIG_BLOCK, &held, &signals_before_hold);
}

void release_signals() { (void)sigprocmask(SIG_SETMASK, &signals_before_hold, nullptr); }

} // namespace hosted

namespace platform {

// A link counts, even one to nothing.
bool name_taken(const char* name)
{
    struct stat status {};
    return lstat(name, &status) == 0;
}

std::FILE* open_bytes(const void* bytes, std::size_t size) { return fmemopen(const_cast<void*>(bytes), size, "rb"); }

Handle console() { return 1; }

} // namespace platform

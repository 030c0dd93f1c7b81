#include "prepare/write_bitmap.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace prepare {

namespace {

// The temporary file's name while it exists, for a signal to remove it.
char pending[4096];
volatile std::sig_atomic_t pending_set = 0;

// Removes the temporary file, then ends the process by the signal as it
// would have ended.
extern "C" void remove_pending(int signal_number)
{
    if (pending_set != 0)
        unlink(pending);
    (void)std::signal(signal_number, SIG_DFL);
    (void)std::raise(signal_number);
}

// Removes the temporary file on an interruption while it exists.
struct PendingFile {
    const int signals[3] = {SIGINT, SIGTERM, SIGHUP};
    explicit PendingFile(const std::string& name)
    {
        std::memcpy(pending, name.c_str(), name.size() + 1);
        pending_set = 1;
        for (const int s : signals)
            (void)std::signal(s, remove_pending);
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile()
    {
        unlink(pending);
        pending_set = 0;
        for (const int s : signals)
            (void)std::signal(s, SIG_DFL);
    }
};

// Writes all of bytes; fails with false and errno set.
bool write_all(int fd, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Sets error from errno; gives failed.
WriteResult failed(std::string& error)
{
    error = std::strerror(errno);
    return WriteResult::failed;
}

} // namespace

WriteResult replace_file(const std::string& path, std::span<const std::uint8_t> bytes, bool overwrite,
                         std::string& error)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary = folder + "." + name + ".XXXXXX";
    if (temporary.size() >= sizeof pending) {
        errno = ENAMETOOLONG;
        return failed(error);
    }
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return failed(error);
    const PendingFile guard(temporary);
    // The permissions a new file gets, as the umask allows.
    const mode_t mask = umask(0);
    umask(mask);
    const bool complete = fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, bytes) && fsync(fd) == 0;
    const int saved = errno;
    if (close(fd) != 0 || !complete) {
        errno = complete ? errno : saved;
        return failed(error);
    }
    if (overwrite)
        return rename(temporary.c_str(), path.c_str()) == 0 ? WriteResult::written : failed(error);
    // A new name only: link fails on an existing file, which no other
    // program can create in between.
    if (link(temporary.c_str(), path.c_str()) == 0)
        return WriteResult::written;
    if (errno == EEXIST)
        return WriteResult::exists;
    // Folders that take no links (FAT): look, then rename.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0)
        return WriteResult::exists;
    return rename(temporary.c_str(), path.c_str()) == 0 ? WriteResult::written : failed(error);
}

} // namespace prepare

#include "prepare/write_bitmap.h"

#include <cerrno>
#include <cstring>

#include "io/platform.h"

namespace prepare {

namespace {

// Sets error from errno, or from what was being done when errno holds
// nothing; gives failed.
WriteResult failed(int error_number, std::string& error)
{
    error = error_number != 0 ? std::strerror(error_number) : "the file cannot be written";
    return WriteResult::failed;
}

} // namespace

WriteResult replace_file(const std::string& path, std::span<const std::uint8_t> bytes, bool overwrite,
                         std::string& error)
{
    // A file already there is kept without overwrite: said before anything
    // is written, and made sure of by the commit, which then puts the new
    // file in place only where none has come since.
    if (!overwrite && platform::name_taken(path.c_str()))
        return WriteResult::exists;
    errno = 0;
    const platform::Handle file = platform::create_replacement(path.c_str(), nullptr);
    if (file == platform::no_file)
        return failed(errno, error);
    errno = 0;
    if (!platform::write_all(file, reinterpret_cast<const char*>(bytes.data()), bytes.size())) {
        const int error_number = errno;
        platform::discard_replacement(file);
        return failed(error_number, error);
    }
    errno = 0;
    const platform::Existing existing = overwrite ? platform::Existing::replace : platform::Existing::keep;
    if (!platform::commit_replacement(file, path.c_str(), existing))
        return errno == EEXIST && !overwrite ? WriteResult::exists : failed(errno, error);
    return WriteResult::written;
}

} // namespace prepare

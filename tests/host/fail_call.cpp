// A library preloaded into the program (LD_PRELOAD) that makes one system
// call fail where no real failure can be arranged, for the fault tests:
//
//   BMPTABLE_FAIL_CALL   open, read, write, close, rename or fstat; or dlopen,
//                        a library loaded when needed that is not there
//   BMPTABLE_FAIL_ERRNO  the error it fails with, a number
//   BMPTABLE_FAIL_NTH    fail only the nth such call (from 1); every one when
//                        unset
//
// read, write and close count and fail only on files, not on the standard
// descriptors, so that the console still shows what the program says. A
// close that fails has closed its file all the same, as on Linux.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Whether this call of name is the one to fail; counts the calls. Cannot fail.
bool fails(const char* name)
{
    static const char* const failing = std::getenv("BMPTABLE_FAIL_CALL");
    static const int nth = std::getenv("BMPTABLE_FAIL_NTH") ? std::atoi(std::getenv("BMPTABLE_FAIL_NTH")) : 0;
    static int calls = 0;
    if (failing == nullptr || std::strcmp(failing, name) != 0)
        return false;
    ++calls;
    return nth == 0 || calls == nth;
}

int fail()
{
    const char* const number = std::getenv("BMPTABLE_FAIL_ERRNO");
    errno = number ? std::atoi(number) : EIO;
    return -1;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int open_file(const char* symbol, const char* path, int flags, va_list rest)
{
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(rest, int)) : 0;
    if (fails("open"))
        return fail();
    return next<int (*)(const char*, int, ...)>(symbol)(path, flags, mode);
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int file = open_file("open", path, flags, rest);
    va_end(rest);
    return file;
}

int open64(const char* path, int flags, ...)
{
    va_list rest;
    va_start(rest, flags);
    const int file = open_file("open64", path, flags, rest);
    va_end(rest);
    return file;
}

ssize_t read(int file, void* into, size_t count)
{
    if (file > 2 && fails("read"))
        return fail();
    return next<ssize_t (*)(int, void*, size_t)>("read")(file, into, count);
}

ssize_t __read_chk(int file, void* into, size_t count, size_t /*room*/)
{
    return read(file, into, count);
}

ssize_t write(int file, const void* from, size_t count)
{
    if (file > 2 && fails("write"))
        return fail();
    return next<ssize_t (*)(int, const void*, size_t)>("write")(file, from, count);
}

int close(int file)
{
    const int closed = next<int (*)(int)>("close")(file);
    if (file > 2 && fails("close"))
        return fail();
    return closed;
}

int rename(const char* from, const char* to)
{
    if (fails("rename"))
        return fail();
    return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int fstat(int file, struct stat* status)
{
    if (fails("fstat"))
        return fail();
    return next<int (*)(int, struct stat*)>("fstat")(file, status);
}

// A failing dlopen() asks the loader for a library of a name no system has,
// so that dlerror() says what it says of a library not installed.
void* dlopen(const char* name, int flags)
{
    const auto real = next<void* (*)(const char*, int)>("dlopen");
    if (name != nullptr && fails("dlopen"))
        return real((std::string("missing-") + name).c_str(), flags);
    return real(name, flags);
}

int fstat64(int file, struct stat64* status)
{
    if (fails("fstat"))
        return fail();
    return next<int (*)(int, struct stat64*)>("fstat64")(file, status);
}

} // extern "C"

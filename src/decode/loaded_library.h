// A shared library loaded by dlopen() when a reader first needs it, rather
// than by the dynamic loader at start: librsvg with cairo and GObject for SVG
// (svg.cpp), Pango for XPM's colour names and libXpm itself (xpm.cpp),
// libtiff (tiff.cpp), libwebp and libwebpdemux (webp.cpp), and libjpeg,
// giflib and libnetpbm (jpeg.cpp, gif.cpp, netpbm.cpp). Bound at start,
// their libraries' relocations were most of the work of every run, whatever
// the picture; loaded on demand, they cost only the runs that use them. The
// functions are found by name and typed by the library's own header, through
// BMPTABLE_LIBRARY_FUNCTION, so that the name and the type cannot differ.
//
// The builds that link their picture libraries into the program (Windows,
// the static Linux program, WebAssembly: BMPTABLE_LIBRARIES_LINKED, set by
// cmake/prepare.cmake's bmptable_add_decode) have no loader to ask: there
// loading cannot fail and each function is the program's own, so that the
// readers have one body for every build.
#pragma once

#include <string>
#include <string_view>

#include "decode/formats.h"

#if !BMPTABLE_LIBRARIES_LINKED
#include <dlfcn.h>
#endif

namespace prepare {

// Why a library cannot be used: the loader's words, and the Debian package
// that installs it.
struct LibraryMissing {
    std::string words;
    std::string_view package;
};

// Sets failure for a picture of the format whose library is missing; gives
// false.
inline bool refuse_missing(DecodeFailure& failure, const LibraryMissing& missing, std::string_view format)
{
    failure.detail = missing.words;
    failure.package = missing.package;
    return fail(failure, DecodeError::library_missing, format);
}

#if BMPTABLE_LIBRARIES_LINKED

class LoadedLibrary {
public:
    // The library is part of the program. Cannot fail.
    bool load(const char* /*soname*/, std::string_view /*package*/, LibraryMissing& /*missing*/) { return true; }
};

// Sets the member NAME, declared as decltype(&::NAME), to the program's own
// function NAME. Cannot fail: gives true.
#define BMPTABLE_LIBRARY_FUNCTION(library, name, missing) ((void)(library), (void)(missing), (name) = &::name, true)

#else

class LoadedLibrary {
public:
    LoadedLibrary() = default;
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    ~LoadedLibrary()
    {
        if (handle != nullptr)
            dlclose(handle);
    }

    // Loads the library of the soname ("libcairo.so.2") of the Debian
    // package, binding it whole now; fails with false and the loader's
    // words and the package in missing. It is never unloaded
    // (RTLD_NODELETE): these libraries register types with GObject and keep
    // caches and threads of their own, which outlive the picture and would
    // be left pointing into unmapped code, so dlclose() only gives back the
    // reference.
    bool load(const char* soname, std::string_view of_package, LibraryMissing& missing)
    {
        package = of_package;
        handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        return handle != nullptr || said(missing);
    }

    // Sets function to the library's function of the name; fails with false,
    // function null, and the loader's words and the package in missing.
    template <typename Function>
    bool find(Function& function, const char* name, LibraryMissing& missing) const
    {
        function = reinterpret_cast<Function>(dlsym(handle, name));
        return function != nullptr || said(missing);
    }

private:
    // Keeps dlerror()'s words and the package in missing; gives false.
    bool said(LibraryMissing& missing) const
    {
        const char* words = dlerror();
        missing.words = words != nullptr ? words : "not found";
        missing.package = package;
        return false;
    }

    void* handle = nullptr;
    std::string_view package;
};

// Finds the function NAME of a library's header in library, into the member
// NAME, declared as decltype(&::NAME), of the record whose member function
// this is in; gives whether it was found, the loader's words and the package
// in missing when not.
#define BMPTABLE_LIBRARY_FUNCTION(library, name, missing) (library).find(name, #name, missing)

#endif

} // namespace prepare

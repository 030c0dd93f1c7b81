// A shared library loaded by dlopen() when a reader first needs it, rather
// than by the dynamic loader at start: librsvg with cairo and GObject for SVG
// (svg.cpp), Pango for XPM's colour names (xpm.cpp). Bound at start, their
// fifty libraries' relocations were most of the work of every run, whatever
// the picture; loaded on demand, they cost only the runs that use them. The
// functions are found by name and typed by the library's own header, through
// BMPTABLE_LIBRARY_FUNCTION, so that the name and the type cannot differ.
#pragma once

#include <dlfcn.h>

#include <string>

namespace prepare {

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

    // Loads the library of the soname ("libcairo.so.2"), binding it whole
    // now; fails with false and the loader's words in error. It is never
    // unloaded (RTLD_NODELETE): these libraries register types with GObject
    // and keep caches and threads of their own, which outlive the picture
    // and would be left pointing into unmapped code, so dlclose() only gives
    // back the reference.
    bool load(const char* soname, std::string& error)
    {
        handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        return handle != nullptr || said(error);
    }

    // Sets function to the library's function of the name; fails with false,
    // function null, and the loader's words in error.
    template <typename Function>
    bool find(Function& function, const char* name, std::string& error) const
    {
        function = reinterpret_cast<Function>(dlsym(handle, name));
        return function != nullptr || said(error);
    }

private:
    // Keeps dlerror()'s words in error; gives false.
    static bool said(std::string& error)
    {
        const char* words = dlerror();
        error = words != nullptr ? words : "not found";
        return false;
    }

    void* handle = nullptr;
};

} // namespace prepare

// Finds the function NAME of a library's header in library, into the member
// NAME, declared as decltype(&::NAME), of the record whose member function
// this is in; gives whether it was found, the loader's words in error when
// not.
#define BMPTABLE_LIBRARY_FUNCTION(library, name, error) (library).find(name, #name, error)

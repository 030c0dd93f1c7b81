// The platform over MS-DOS int 21h, for the .COM build: file handles, the
// console as handle 1, and a critical-error handler that fails the call that
// met the error instead of asking the user "Abort, Retry, Fail?".
#include "io/platform.h"

#include <cstdint>

namespace {

// DOS takes and gives offsets in the program's one segment; ours are the
// low 16 bits of a pointer.
std::uint16_t offset_of(const void* address)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(address));
}

struct DosResult {
    std::uint16_t ax;
    bool failed; // the carry flag: ax is then an error code
};

// Calls int 21h with the given registers; fails as the function called does,
// with the carry flag set.
DosResult dos_call(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx)
{
    bool carry;
    asm volatile("int $0x21"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(carry)
                 :
                 : "memory");
    return {ax, carry};
}

constexpr std::uint16_t open_file = 0x3d00; // read-only access
constexpr std::uint16_t create_file = 0x3c00;
constexpr std::uint16_t close_file = 0x3e00;
constexpr std::uint16_t read_file = 0x3f00;
constexpr std::uint16_t write_file = 0x4000;
constexpr std::uint16_t set_interrupt_vector = 0x2524; // of int 24h
constexpr std::uint16_t normal_attributes = 0;
constexpr platform::Handle standard_output = 1;

// The most one read or write asks for: the count register holds 16 bits.
constexpr std::size_t largest_transfer = 0x8000;

} // namespace

// DOS calls the handler of int 24h on a disk error and takes its answer from
// AL; 3 is "fail" (DOS 3.0 and later), which makes the call that met the
// error return it with the carry flag set. The vector goes back to its old
// value when the program ends, DOS keeping that in the program's PSP.
asm(".pushsection .text.critical_error_handler, \"ax\"\n"
    ".code16\n"
    "critical_error_handler:\n"
    "    movb $3, %al\n"
    "    iretw\n"
    ".code16gcc\n"
    ".popsection\n");

extern "C" char critical_error_handler[];

namespace platform {

void prepare_process()
{
    // DS already holds our segment, the one the handler is in.
    (void)dos_call(set_interrupt_vector, 0, 0, offset_of(critical_error_handler));
}

Handle open_for_reading(const char* name, FileIdentity& /*identity*/)
{
    // DOS refuses to open a directory, so that case needs no test of its own.
    const DosResult result = dos_call(open_file, 0, 0, offset_of(name));
    return result.failed ? no_file : Handle{result.ax};
}

Handle create_for_writing(const char* name, const FileIdentity& /*input*/)
{
    // The input, BASE.BMP, cannot be the file BASE.C: their extensions differ,
    // and DOS has no links through which one file has two names.
    const DosResult result = dos_call(create_file, 0, normal_attributes, offset_of(name));
    return result.failed ? no_file : Handle{result.ax};
}

std::size_t read_some(Handle file, unsigned char* destination, std::size_t count)
{
    if (count > largest_transfer)
        count = largest_transfer;
    const DosResult result = dos_call(read_file, static_cast<std::uint16_t>(file),
                                      static_cast<std::uint16_t>(count), offset_of(destination));
    return result.failed ? 0 : result.ax;
}

bool write_all(Handle file, const char* bytes, std::size_t count)
{
    // A write of 0 bytes would cut the file short where it stands, so none
    // is issued.
    while (count > 0) {
        const std::size_t chunk = count < largest_transfer ? count : largest_transfer;
        const DosResult result = dos_call(write_file, static_cast<std::uint16_t>(file),
                                          static_cast<std::uint16_t>(chunk), offset_of(bytes));
        // A full disk takes fewer bytes than asked for, without an error.
        // The output that called stops writing then: after a short write to
        // a full disk, DOSBox 0.74 fails the next write and corrupts the disk.
        if (result.failed || result.ax != chunk)
            return false;
        bytes += chunk;
        count -= chunk;
    }
    return true;
}

bool close(Handle file)
{
    return !dos_call(close_file, static_cast<std::uint16_t>(file), 0, 0).failed;
}

Handle console() { return standard_output; }

} // namespace platform

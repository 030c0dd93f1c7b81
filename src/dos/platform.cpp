// The platform over MS-DOS int 21h, for the .COM build: file handles, the
// console as handle 1, a critical-error handler that fails the call that met
// the error instead of asking the user "Abort, Retry, Fail?", and a Ctrl-C
// handler that removes the pending replacement before it ends the run.
#include "io/platform.h"

#include <cstdint>

#include "app/run.h"
#include "io/replacement.h"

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
    std::uint16_t bx;
    std::uint16_t cx;
    std::uint16_t dx;
};

// Calls int 21h with the given registers, DI among them where the function
// takes ES:DI (ES holds our segment); fails as the function called does,
// with the carry flag set.
DosResult dos_call(std::uint16_t ax, std::uint16_t bx, std::uint16_t cx, std::uint16_t dx, std::uint16_t di = 0)
{
    bool carry;
    // The constraints a line each, as the formatter would not keep them.
    // clang-format off
    asm volatile("int $0x21"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+D"(di), "=@ccc"(carry)
                 :
                 : "memory");
    // clang-format on
    return {ax, carry, bx, cx, dx};
}

constexpr std::uint16_t open_file = 0x3d00; // read-only access
constexpr std::uint16_t open_for_writing = 0x3d01; // write-only access
constexpr std::uint16_t close_file = 0x3e00;
constexpr std::uint16_t delete_file = 0x4100;
constexpr std::uint16_t get_attributes = 0x4300;
constexpr std::uint16_t get_device_information = 0x4400;
constexpr std::uint16_t rename_file = 0x5600;
constexpr std::uint16_t create_unique_file = 0x5a00;
constexpr std::uint16_t file_not_found = 2;
constexpr std::uint16_t is_device = 0x80; // of the device information
constexpr std::uint16_t read_file = 0x3f00;
constexpr std::uint16_t write_file = 0x4000;
constexpr std::uint16_t get_free_space = 0x3600;
constexpr std::uint16_t no_such_drive = 0xffff; // what get_free_space gives for one
constexpr std::uint16_t set_critical_error_vector = 0x2524; // int 24h
constexpr std::uint16_t set_ctrl_c_vector = 0x2523; // int 23h
constexpr std::uint16_t end_with_failure = 0x4c00 | failure_status;
constexpr std::uint16_t normal_attributes = 0;
constexpr platform::Handle standard_output = 1;

// The most one read or write asks for: the count register holds 16 bits.
constexpr std::size_t largest_transfer = 0x8000;

// The bytes written to the pending replacement, and whether it is closed and
// taking the old file's name, when Ctrl-C waits.
std::uint32_t replacement_written = 0;
bool committing = false;

// Whether count more bytes of the pending replacement fit on its disk: in what
// is left of its last cluster, then in free clusters. False when DOS cannot
// tell. DOSBox 0.74 reports a write to a disk with no free cluster as whole,
// and puts its bytes over the root directory, so this is asked first.
bool replacement_fits(std::size_t count)
{
    // The drive of a name that starts with one, else the default (0).
    const char* name = replacement::pending_name;
    const std::uint16_t drive =
        name[0] != '\0' && name[1] == ':' ? static_cast<std::uint8_t>((name[0] | 0x20) - 'a' + 1) : 0;
    const DosResult space = dos_call(get_free_space, 0, 0, drive);
    const std::uint32_t cluster = std::uint32_t{space.ax} * space.cx; // sectors per cluster, bytes per sector
    if (space.ax == no_such_drive || cluster == 0)
        return false;
    const std::uint32_t slack = (cluster - replacement_written % cluster) % cluster;
    return count <= slack || (count - slack - 1) / cluster < space.bx;
}

} // namespace

namespace replacement {

// A DOS path holds at most 64 characters, with a drive, and room for the 8.3
// name DOS makes up.
const std::size_t longest_folder = 67;
char pending_name[longest_folder + 2 + 13];

bool separates_folder(char c) { return c == '\\' || c == '/' || c == ':'; }

// Under a name DOS makes up in the folder.
platform::Handle create_unique(char* name, std::size_t folder_size)
{
    // DOS puts the name of an empty folder, and of a bare drive, in the root.
    char* at = name + folder_size;
    if (folder_size == 0 || name[folder_size - 1] == ':') {
        *at++ = '.';
        *at++ = '\\';
    }
    *at = '\0';
    const DosResult result = dos_call(create_unique_file, 0, normal_attributes, offset_of(name));
    if (result.failed)
        return platform::no_file;
    replacement_written = 0;
    return platform::Handle{result.ax};
}

void remove_file(const char* name) { (void)dos_call(delete_file, 0, 0, offset_of(name)); }

// DOS renames nothing over a file that is there, so the old one goes first: a
// run interrupted between the two leaves neither.
bool rename_over(const char* from, const char* to)
{
    const DosResult deleted = dos_call(delete_file, 0, 0, offset_of(to));
    return (!deleted.failed || deleted.ax == file_not_found) && rename_unless_there(from, to);
}

bool rename_unless_there(const char* from, const char* to)
{
    return !dos_call(rename_file, 0, 0, offset_of(from), offset_of(to)).failed;
}

// Ctrl-C is only held off while the file takes the old one's name.
void hold(bool committing_now) { committing = committing_now; }

void release() { committing = false; }

} // namespace replacement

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

// DOS calls the handler of int 23h on Ctrl-C with the registers of the int 21h
// call it stopped, ours (DS, ES and SS among them), and goes on with that
// call when the handler returns; the vector goes back as that of int 24h.
asm(".pushsection .text.ctrl_c_handler, \"ax\"\n"
    ".code16\n"
    "ctrl_c_handler:\n"
    "    pushal\n"
    "    cld\n"
    "    calll ctrl_c_pressed\n"
    "    popal\n"
    "    iretw\n"
    ".code16gcc\n"
    ".popsection\n");

extern "C" char critical_error_handler[];
extern "C" char ctrl_c_handler[];

// Ends the run with failure_status, removing a pending replacement first;
// returns, so that the run goes on, when the replacement is being committed
// and may already have taken the old file's place. Cannot fail.
extern "C" [[gnu::used]] void ctrl_c_pressed()
{
    if (committing)
        return;
    replacement::remove_pending();
    (void)dos_call(end_with_failure, 0, 0, 0);
}

namespace platform {

// DOS gives every program its five standard handles.
void prepare_process()
{
    // DS already holds our segment, the one the handlers are in.
    (void)dos_call(set_critical_error_vector, 0, 0, offset_of(critical_error_handler));
    (void)dos_call(set_ctrl_c_vector, 0, 0, offset_of(ctrl_c_handler));
}

Handle open_for_reading(const char* name, FileIdentity& /*identity*/)
{
    // DOS refuses to open a directory, so that case needs no test of its own.
    const DosResult result = dos_call(open_file, 0, 0, offset_of(name));
    return result.failed ? no_file : Handle{result.ax};
}

Handle create_replacement(const char* name, const FileIdentity* /*keep*/)
{
    // The kept file, BASE.BMP, cannot be BASE.C: their extensions differ, and
    // DOS has no links through which one file has two names. A device (NUL,
    // CON, PRN, whatever the extension) is written straight.
    const DosResult opened = dos_call(open_for_writing, 0, 0, offset_of(name));
    if (!opened.failed) {
        const Handle existing{opened.ax};
        const DosResult device = dos_call(get_device_information, static_cast<std::uint16_t>(existing), 0, 0);
        if (!device.failed && (device.dx & is_device) != 0)
            return existing;
        (void)close(existing);
        return replacement::create_beside(name);
    }
    // A folder or a read-only file is there, or the path leads nowhere.
    const DosResult there = dos_call(get_attributes, 0, 0, offset_of(name));
    if (!there.failed || there.ax != file_not_found)
        return no_file;
    return replacement::create_beside(name);
}

std::size_t read_some(Handle file, unsigned char* destination, std::size_t count)
{
    if (count > largest_transfer)
        count = largest_transfer;
    const DosResult result = dos_call(read_file, static_cast<std::uint16_t>(file), static_cast<std::uint16_t>(count),
                                      offset_of(destination));
    return result.failed ? read_failed : result.ax;
}

bool write_all(Handle file, const char* bytes, std::size_t count)
{
    if (replacement::is_pending(file)) {
        if (!replacement_fits(count))
            return false;
        replacement_written += static_cast<std::uint32_t>(count);
    }
    // A write of 0 bytes would cut the file short where it stands, so none
    // is issued.
    while (count > 0) {
        const std::size_t chunk = count < largest_transfer ? count : largest_transfer;
        const DosResult result =
            dos_call(write_file, static_cast<std::uint16_t>(file), static_cast<std::uint16_t>(chunk), offset_of(bytes));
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

bool close(Handle file) { return !dos_call(close_file, static_cast<std::uint16_t>(file), 0, 0).failed; }

Handle console() { return standard_output; }

} // namespace platform

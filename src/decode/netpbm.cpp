#include "decode/formats.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <netpbm/pam.h>
}

#include "decode/loaded_library.h"
#include "io/platform.h"

// The Netpbm formats (PBM, PGM, PPM raw and plain, PAM) by libnetpbm, which
// is loaded only when such a picture is read (loaded_library.h).
//
// The library reports errors by jumping back to where it was called (setjmp
// and longjmp: it is a C library). The functions that call setjmp keep every
// object they own outside themselves, in the caller's frame, so that a jump
// skips no destructor.

namespace prepare {

namespace {

// libnetpbm's last error message, for the one that ends a reading.
char netpbm_message[200];

// libnetpbm's error messages, kept for the one that ends a reading.
extern "C" void netpbm_failed(const char* message) { keep_message(netpbm_message, message); }

// libnetpbm's other messages are not the user's concern. Cannot fail.
extern "C" void netpbm_said(const char* /*message*/) {}

// libnetpbm and the functions of it that the reading calls.
struct Libnetpbm {
    LoadedLibrary netpbm;
    decltype(&::pm_init) pm_init = nullptr;
    decltype(&::pm_setusererrormsgfn) pm_setusererrormsgfn = nullptr;
    decltype(&::pm_setusermessagefn) pm_setusermessagefn = nullptr;
    decltype(&::pm_setjmpbufsave) pm_setjmpbufsave = nullptr;
    decltype(&::pm_setjmpbuf) pm_setjmpbuf = nullptr;
    decltype(&::pnm_readpaminit) pnm_readpaminit = nullptr;
    decltype(&::pnm_allocpamrow) pnm_allocpamrow = nullptr;
    decltype(&::pnm_readpamrow) pnm_readpamrow = nullptr;
    decltype(&::pm_freerow) pm_freerow = nullptr;

    // Loads libnetpbm and finds the functions; fails with false and what is
    // missing in error.
    bool load(LibraryMissing& error)
    {
        return netpbm.load("libnetpbm.so.11", "libnetpbm11", error) &&
               BMPTABLE_LIBRARY_FUNCTION(netpbm, pm_init, error) &&
               BMPTABLE_LIBRARY_FUNCTION(netpbm, pm_setusererrormsgfn, error) &&
               BMPTABLE_LIBRARY_FUNCTION(netpbm, pm_setusermessagefn, error) &&
               BMPTABLE_LIBRARY_FUNCTION(netpbm, pm_setjmpbufsave, error) &&
               BMPTABLE_LIBRARY_FUNCTION(netpbm, pm_setjmpbuf, error) &&
               BMPTABLE_LIBRARY_FUNCTION(netpbm, pnm_readpaminit, error) &&
               BMPTABLE_LIBRARY_FUNCTION(netpbm, pnm_allocpamrow, error) &&
               BMPTABLE_LIBRARY_FUNCTION(netpbm, pnm_readpamrow, error) &&
               BMPTABLE_LIBRARY_FUNCTION(netpbm, pm_freerow, error);
    }
};

struct MemoryFile {
    const Libnetpbm& l;
    std::FILE* file = nullptr;
    tuple* row = nullptr;
    // The row in RGBA, when the rows go to a sink.
    std::vector<std::uint8_t> line;
    explicit MemoryFile(const Libnetpbm& library) : l(library) {}
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile()
    {
        if (row != nullptr)
            l.pm_freerow(row); // pnm_freepamrow()
        if (file != nullptr)
            (void)std::fclose(file); // read from memory: nothing to lose
    }
};

// "PGM" and "raw, maxval 255", for the report.
void netpbm_kind(const pam& p, Decoded& out)
{
    const int type = PAM_FORMAT_TYPE(p.format);
    const bool plain = p.format == PBM_FORMAT || p.format == PGM_FORMAT || p.format == PPM_FORMAT;
    out.format = type == PBM_TYPE ? "PBM" : type == PGM_TYPE ? "PGM" : type == PPM_TYPE ? "PPM" : "PAM";
    out.kind = plain ? "plain" : "raw";
    if (type == PAM_TYPE)
        out.kind = p.tuple_type;
    if (type != PBM_TYPE)
        out.kind += ", maxval " + std::to_string(p.maxval);
}

// A sample of 0 to maxval (not 0) as 0 to 255, rounded. Cannot fail.
std::uint8_t to_8_bits(sample value, sample maxval)
{
    if (value > maxval)
        value = maxval;
    return static_cast<std::uint8_t>((value * 255 + maxval / 2) / maxval);
}

// The row of tuples of the picture p as RGBA at line. Cannot fail.
void to_rgba(const pam& p, const tuple* row, std::uint8_t* line)
{
    // Grey and alpha, RGB and alpha: the alpha is the last plane.
    const bool alpha = p.depth == 2 || p.depth >= 4;
    const bool colour = p.depth >= 3;
    std::uint8_t* d = line;
    for (int x = 0; x < p.width; ++x, d += rgba_bytes) {
        const tuple t = row[x];
        d[0] = to_8_bits(t[0], p.maxval);
        d[1] = colour ? to_8_bits(t[1], p.maxval) : d[0];
        d[2] = colour ? to_8_bits(t[2], p.maxval) : d[0];
        d[3] = alpha ? to_8_bits(t[p.depth - 1], p.maxval) : 255;
    }
}

// Reads the Netpbm picture into out, or its rows into sink when it takes
// them; gives the stage it reached, done when the picture is whole.
Stage read_netpbm(MemoryFile& input, const DecodeLimits& limits, RowSink* sink, pam& p, Decoded& out)
{
    const Libnetpbm& l = input.l;
    std::jmp_buf jump;
    std::jmp_buf* previous = nullptr;
    l.pm_setjmpbufsave(&jump, &previous);
    if (setjmp(jump)) { // NOLINT(cert-err52-cpp): libnetpbm's way of failing
        l.pm_setjmpbuf(previous);
        return Stage::header;
    }
    // The size of the structure up to its tuple type, as PAM_STRUCT_SIZE()
    // gives it, without its null pointer.
    l.pnm_readpaminit(input.file, &p, static_cast<int>(offsetof(pam, tuple_type) + sizeof p.tuple_type));
    netpbm_kind(p, out);
    if (p.maxval == 0 || p.depth < 1) {
        keep_message(netpbm_message, "no samples");
        l.pm_setjmpbuf(previous);
        return Stage::header;
    }
    if (p.width <= 0 || p.height <= 0 ||
        !allowed(static_cast<std::uint64_t>(p.width), static_cast<std::uint64_t>(p.height), limits)) {
        l.pm_setjmpbuf(previous);
        return Stage::size;
    }
    const auto w = static_cast<std::uint32_t>(p.width);
    const auto h = static_cast<std::uint32_t>(p.height);
    if (p.depth > max_netpbm_depth) {
        l.pm_setjmpbuf(previous);
        return Stage::depth;
    }
    const bool streams = sink != nullptr && sink->wants_rows(w, h, 1);
    if (streams) {
        out.width = out.full_width = w;
        out.height = out.full_height = h;
        input.line.resize(std::size_t{w} * rgba_bytes);
    } else if (!allocate(out, w, h)) {
        l.pm_setjmpbuf(previous);
        return Stage::memory;
    }
    input.row = l.pnm_allocpamrow(&p);
    for (std::uint32_t y = 0; y < h; ++y) {
        l.pnm_readpamrow(&p, input.row);
        std::uint8_t* const line = streams ? input.line.data() : &out.rgba[std::size_t{y} * w * rgba_bytes];
        to_rgba(p, input.row, line);
        if (streams)
            sink->take_row(y, line);
    }
    l.pm_setjmpbuf(previous);
    return Stage::done;
}

} // namespace

bool decode_netpbm(std::span<const std::uint8_t> bytes, const DecodeLimits& limits, Decoded& out,
                   DecodeFailure& failure, RowSink* sink)
{
    Libnetpbm l;
    LibraryMissing missing;
    if (!l.load(missing))
        return refuse_missing(failure, missing, "Netpbm");
    // The library, once loaded, stays (loaded_library.h), and with it what
    // it was told.
    static bool initialised = false;
    if (!initialised) {
        l.pm_init("bmptable-prepare", 0);
        l.pm_setusererrormsgfn(netpbm_failed);
        l.pm_setusermessagefn(netpbm_said);
        initialised = true;
    }
    MemoryFile input(l);
    input.file = platform::open_bytes(bytes.data(), bytes.size());
    if (input.file == nullptr)
        return fail(failure, DecodeError::no_memory_to_start, "");
    pam p{};
    netpbm_message[0] = '\0';
    const Stage stage = read_netpbm(input, limits, sink, p, out);
    const auto w = static_cast<std::uint64_t>(std::max(p.width, 0));
    const auto h = static_cast<std::uint64_t>(std::max(p.height, 0));
    if (stage == Stage::size)
        return refuse_size(failure, "Netpbm", {w, h});
    if (stage == Stage::depth) {
        failure.number = p.depth;
        return fail(failure, DecodeError::pam_depth, "PAM", {w, h});
    }
    if (stage == Stage::memory || (stage == Stage::header && says_memory(netpbm_message)))
        return fail(failure, DecodeError::out_of_memory, out.format.empty() ? "Netpbm" : out.format, {w, h});
    if (stage == Stage::header) {
        failure.detail = netpbm_message;
        return fail(failure, DecodeError::broken, "Netpbm");
    }
    return true;
}

} // namespace prepare

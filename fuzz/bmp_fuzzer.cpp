// Fuzzes the BMP reader on its own: any bytes as a BMP file and, from the
// same bytes, as an icon's bitmap entry. A reading must fit the limits and
// fill every pixel it gives out; a refusal must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "decode/bmp.h"

namespace {

// Ends the run, for the fuzzer to report, when property does not hold.
void require(bool property)
{
    if (!property)
        std::abort();
}

// Checks one reading. Cannot fail but by aborting.
void check(prepare::BmpOutcome outcome, const prepare::Decoded& out, const prepare::BmpReading& reading,
           const prepare::DecodeLimits& limits)
{
    if (outcome == prepare::BmpOutcome::refused) {
        require(!reading.problem.empty());
        return;
    }
    if (outcome != prepare::BmpOutcome::read)
        return;
    require(std::uint64_t{out.width} * out.height <= limits.max_pixels);
    require(out.rgba.size() == std::size_t{out.width} * out.height * 4);
    // Reading every byte lets the sanitizers see one left uninitialised.
    unsigned sum = 0;
    for (std::size_t i = 0; i < out.rgba.size(); ++i)
        sum += out.rgba[i];
    require(sum <= 255u * out.rgba.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const prepare::DecodeLimits limits{true, 1u << 20};
    {
        prepare::Decoded out;
        prepare::BmpReading reading;
        check(prepare::read_bmp(bytes, limits, out, reading), out, reading, limits);
    }
    if (size > 14) {
        prepare::Decoded out;
        prepare::BmpReading reading;
        check(prepare::read_icon_bitmap(bytes.subspan(14), limits, out, reading), out, reading, limits);
    }
    return 0;
}

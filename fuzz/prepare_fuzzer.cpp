// Fuzzes bmptable-prepare's decoding and preparation: any bytes, as the
// picture file, through every decoder and, when one takes them, the
// preparation with options picked from the input's length. A decoded
// picture must be within the size limits and hold its pixels; a prepared
// bitmap must have the fixed headers and as many 0 bits as the report's ink,
// and be the same when the decoder streams its rows into the preparation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "decode/decode.h"
#include "prepare/advice.h"
#include "prepare/prepare.h"

namespace {

// Ends the run, for the fuzzer to report, when property does not hold.
void require(bool property)
{
    if (!property)
        std::abort();
}

// The headers of the bitmap prepared from a 1 x 1 white picture.
prepare::Bitmap reference()
{
    const std::uint8_t white[4] = {255, 255, 255, 255};
    prepare::Bitmap bitmap{};
    prepare::Report report;
    require(prepare::prepare_bitmap({1, 1, white}, {}, bitmap, report) == prepare::Result::ok);
    return bitmap;
}

// Prepares the picture again from the rows its decoder streams, when it
// streams them, as many passes as asked: the bitmap and ink must be those of
// the whole picture's, and the advice must run on its reduced copy.
void require_streamed_same(std::span<const std::uint8_t> bytes, const prepare::DecodeLimits& limits,
                           const prepare::Options& options, const prepare::Bitmap& bitmap,
                           const prepare::Report& report)
{
    prepare::RowPreparation rows(options, true, 0);
    prepare::Decoded decoded;
    prepare::DecodeFailure failure;
    require(prepare::decode_picture(bytes, limits, decoded, failure, &rows));
    if (!rows.streamed())
        return;
    require(decoded.rgba.data() == nullptr);
    while (rows.another_pass())
        require(prepare::decode_picture(bytes, limits, decoded, failure, &rows));
    prepare::Bitmap streamed{};
    prepare::Report streamed_report;
    require(rows.finish(streamed, streamed_report) == prepare::Result::ok);
    require(streamed == bitmap && streamed_report.ink == report.ink &&
            streamed_report.target_width == report.target_width && streamed_report.x == report.x);
    const prepare::Picture copy = rows.reduced_copy();
    (void)prepare::advise(copy, options, streamed, streamed_report);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const prepare::Bitmap headers = reference();
    prepare::Decoded decoded;
    prepare::DecodeFailure failure;
    // Pictures of up to a million pixels, so that each run takes milliseconds;
    // the limit itself is checked the same way at any size.
    const prepare::DecodeLimits limits{(size & 1) != 0, 1u << 20};
    if (!prepare::decode_picture(std::span<const std::uint8_t>(data, size), limits, decoded, failure)) {
        require(failure.error != prepare::DecodeError::none && !prepare::failure_text(failure).empty());
        return 0;
    }
    require(prepare::size_allowed(decoded.width, decoded.height) &&
            std::uint64_t{decoded.width} * decoded.height <= limits.max_pixels);
    require(decoded.rgba.size() == std::size_t{decoded.width} * decoded.height * 4);
    prepare::Options options;
    options.threshold_percent = static_cast<int>(size % 101);
    options.invert = (size & 2) != 0;
    options.dither = (size & 4) != 0 ? static_cast<prepare::Dither>(1 + size / 65536 % 3) : prepare::Dither::none;
    options.fit = (size & 8) != 0;
    options.placement = static_cast<prepare::Placement>(size / 16 % 3);
    options.at_x = static_cast<int>(size % 256);
    options.at_y = static_cast<int>(size / 256 % 256);
    options.trim = (size & 32) != 0;
    options.rotate_degrees = static_cast<int>(size / 64 % 4) * 90;
    options.flip_vertical = (size & 256) != 0;
    prepare::Bitmap bitmap{};
    prepare::Report report;
    require(prepare::prepare_bitmap({decoded.width, decoded.height, decoded.rgba.data()}, options, bitmap, report) ==
            prepare::Result::ok);
    require(std::memcmp(bitmap.data(), headers.data(), pixel_data_offset) == 0);
    std::uint32_t zeros = 0;
    for (std::size_t i = pixel_data_offset; i < bitmap.size(); ++i)
        zeros += static_cast<std::uint32_t>(8 - __builtin_popcount(bitmap[i]));
    require(zeros == report.ink);
    require(report.target_width <= 256 && report.target_height <= 256);
    require_streamed_same(std::span<const std::uint8_t>(data, size), limits, options, bitmap, report);
    return 0;
}

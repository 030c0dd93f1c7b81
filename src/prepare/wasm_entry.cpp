// The preparation for the web page: one C function over the preparation
// core, called from JavaScript with the picture's pixels in the module's
// memory, so that the page makes the same bytes as bmptable-prepare.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decode/file_type.h"
#include "prepare/page_module.h"
#include "prepare/prepare.h"

namespace {

// The transforms' options from the flags. Cannot fail.
void take_transforms(std::int32_t flags, prepare::Options& options)
{
    using namespace page_module;
    const auto set = [flags](int flag) { return (flags & flag) != 0; };
    options.dither = !set(dither_flag)    ? prepare::Dither::none
                     : set(atkinson_flag) ? prepare::Dither::atkinson
                     : set(bayer_flag)    ? prepare::Dither::bayer
                                          : prepare::Dither::floyd_steinberg;
    options.background = set(black_background_flag) ? prepare::Background::black : prepare::Background::white;
    options.rotate_degrees = (set(rotate_90_flag) ? 90 : 0) + (set(rotate_180_flag) ? 180 : 0);
    options.flip_horizontal = set(flip_horizontal_flag);
    options.flip_vertical = set(flip_vertical_flag);
    options.stretch_width = set(stretch_width_flag);
    options.stretch_height = set(stretch_height_flag);
}

} // namespace

// Prepares the RGBA picture at rgba (straight alpha, rows from the top) as
// the request says: its width and height, the threshold in percent, the
// flags above and the place (x, y) for at_flag. Writes the 8,254 bytes of
// BASE.BMP to out and, to report, the source width and height, the width
// and height in the square, the place, the ink count and the warning bits.
// Fails with the core's result (1 for a bad size, 2 for bad options, 3 for
// opaque without transparency), leaving out and report unspecified.
extern "C" int bmptable_prepare(const std::uint8_t* rgba, const std::int32_t* request, std::uint8_t* out,
                                std::uint32_t* report)
{
    using namespace page_module;
    const auto word = [request](RequestWord at) { return request[at]; };
    const prepare::Picture picture{.width = static_cast<std::uint32_t>(word(width_word)),
                                   .height = static_cast<std::uint32_t>(word(height_word)),
                                   .rgba = rgba};
    const std::int32_t flags = word(flags_word);
    prepare::Options options;
    options.threshold_percent = word(threshold_word);
    options.invert = (flags & invert_flag) != 0;
    take_transforms(flags, options);
    options.fit = (flags & fit_flag) != 0;
    options.trim = (flags & trim_flag) != 0;
    options.opaque = (flags & opaque_flag) != 0;
    options.placement = (flags & at_flag) != 0       ? prepare::Placement::at
                        : (flags & center_flag) != 0 ? prepare::Placement::center
                                                     : prepare::Placement::top_left;
    options.at_x = word(x_word);
    options.at_y = word(y_word);
    static prepare::Bitmap bitmap;
    prepare::Report made;
    const prepare::Result result = prepare::prepare_bitmap(picture, options, bitmap, made);
    if (result != prepare::Result::ok)
        return static_cast<int>(result);
    std::memcpy(out, bitmap.data(), bitmap.size());
    const std::array<std::uint32_t, report_words> words{
        made.source_width,
        made.source_height,
        made.target_width,
        made.target_height,
        static_cast<std::uint32_t>(made.x),
        static_cast<std::uint32_t>(made.y),
        made.ink,
        (made.mostly_ink ? mostly_ink_bit : 0) | (made.no_ink ? no_ink_bit : 0) |
            (made.thin_lines_lost ? thin_lines_lost_bit : 0) | (made.clipped ? clipped_bit : 0),
    };
    std::memcpy(report, words.data(), sizeof words);
    return 0;
}

// The type of the file whose first bytes (size of them, up to
// page_module::file_type_bytes) are at bytes, as prepare::FileType's number.
// Cannot fail.
extern "C" int bmptable_file_type(const std::uint8_t* bytes, std::size_t size)
{
    return static_cast<int>(prepare::file_type({bytes, size}));
}

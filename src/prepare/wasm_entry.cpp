// The preparation for the web page: C functions over the preparation core,
// called from JavaScript with the picture's pixels in the module's memory,
// so that the page makes the same bytes and gives the same advice as
// bmptable-prepare.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decode/file_type.h"
#include "prepare/advice.h"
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

// The picture and the options a request gives. Cannot fail.
prepare::Picture picture_of(const std::uint8_t* rgba, const std::int32_t* request)
{
    using namespace page_module;
    return {.width = static_cast<std::uint32_t>(request[width_word]),
            .height = static_cast<std::uint32_t>(request[height_word]),
            .rgba = rgba};
}

prepare::Options options_of(const std::int32_t* request)
{
    using namespace page_module;
    const std::int32_t flags = request[flags_word];
    prepare::Options options;
    options.threshold_percent = request[threshold_word];
    options.invert = (flags & invert_flag) != 0;
    take_transforms(flags, options);
    options.fit = (flags & fit_flag) != 0;
    options.trim = (flags & trim_flag) != 0;
    options.opaque = (flags & opaque_flag) != 0;
    options.placement = (flags & at_flag) != 0       ? prepare::Placement::at
                        : (flags & center_flag) != 0 ? prepare::Placement::center
                                                     : prepare::Placement::top_left;
    options.at_x = request[x_word];
    options.at_y = request[y_word];
    return options;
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
    const prepare::Picture picture = picture_of(rgba, request);
    const prepare::Options options = options_of(request);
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

// The advice bmptable-prepare gives for the picture at rgba under the
// request (as bmptable_prepare's), as the warnings' texts after
// "warning: ", one a line, each command naming the picture file and the
// base at names (two UTF-8 strings, each ended by a zero byte). Writes as
// much of the text as capacity holds to out and gives its whole length, so
// that a caller given more than capacity asks again with room for it; gives
// 0 with no advice. Fails with -1 when the picture cannot be prepared.
extern "C" int bmptable_advice(const std::uint8_t* rgba, const std::int32_t* request, const char* names, char* out,
                               std::size_t capacity)
{
    const prepare::Picture picture = picture_of(rgba, request);
    const prepare::Options options = options_of(request);
    static prepare::Bitmap bitmap;
    prepare::Report made;
    if (prepare::prepare_bitmap(picture, options, bitmap, made) != prepare::Result::ok)
        return -1;
    const std::string file = names;
    const std::string base = names + file.size() + 1;
    const std::int32_t frame = request[page_module::frame_word];
    std::string text;
    for (const prepare::Advice& a : prepare::advise(picture, options, bitmap, made)) {
        std::vector<std::string> words;
        if (frame != 0)
            words.insert(words.end(), {"--frame", std::to_string(frame)});
        words.emplace_back("--force");
        text += prepare::advice_message(a, options, std::move(words), file, base) + "\n";
    }
    std::copy_n(text.begin(), std::min(text.size(), capacity), out);
    return static_cast<int>(text.size());
}

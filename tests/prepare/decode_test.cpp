// bmptable-prepare's PNG reading on a picture of each colour type and depth,
// made by ImageMagick and Pillow: the RGBA it gives, decoded whole and row by
// row, byte for byte that of libpng's own chain of transformations to 8-bit
// RGBA (expanded, 16 bits scaled, grey made RGB, opaque alpha added), which
// the reader used for every picture before it took rows as stored.
// ImageMagick's own 8-bit reading is no model here: on some 16-bit pictures
// it differs from libpng's rounding by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include <png.h>

#include "decode/decode.h"
#include "support/program_run.h"

namespace {

// The rows a decoder streams, kept whole.
class KeptRows final : public prepare::RowSink {
public:
    std::uint32_t width = 0;
    std::vector<std::uint8_t> rgba;
    bool wants_rows(std::uint32_t w, std::uint32_t h, int /*orientation*/) override
    {
        width = w;
        rgba.assign(std::size_t{w} * h * 4, 0);
        return true;
    }
    void take_row(std::uint32_t y, const std::uint8_t* row) override
    {
        std::copy_n(row, std::size_t{width} * 4, &rgba[std::size_t{y} * width * 4]);
    }
    void take_grey_row(std::uint32_t y, const std::uint8_t* grey_alpha) override
    {
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
            p[0] = p[1] = p[2] = grey_alpha[x * 2];
            p[3] = grey_alpha[x * 2 + 1];
        }
    }
    void take_rgb_row(std::uint32_t y, const std::uint8_t* rgb) override
    {
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
            std::copy_n(&rgb[x * 3], 3, p);
            p[3] = 255;
        }
    }
};

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// The PNG at bytes as libpng's transformations make it 8-bit RGBA; empty
// when libpng refuses it.
std::vector<std::uint8_t> libpng_rgba(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    struct Reader {
        const std::vector<std::uint8_t>* bytes;
        std::size_t at;
    } reader{&bytes, 0};
    if (setjmp(png_jmpbuf(png))) { // NOLINT(cert-err52-cpp): libpng's way of failing
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &reader, [](png_structp p, png_bytep to, png_size_t count) {
        auto* r = static_cast<Reader*>(png_get_io_ptr(p));
        if (r->at + count > r->bytes->size())
            png_error(p, "the file ends early");
        std::copy_n(r->bytes->data() + r->at, count, to);
        r->at += count;
    });
    png_read_info(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t w = png_get_image_width(png, info);
    const std::size_t h = png_get_image_height(png, info);
    out.resize(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        rows.push_back(out.data() + y * w * 4);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

class PngReading : public EndToEnd {};

TEST_F(PngReading, EveryColourTypeAndDepthGivesTheRgbaOfLibpngsTransformations)
{
    SKIP_UNLESS_INSTALLED(tools::imagemagick);
    SKIP_UNLESS_INSTALLED(tools::pillow);
    // 16 bits a channel of every value, so that 16-bit samples round both
    // ways, a few pixels transparent and some half so.
    std::string source;
    std::uint32_t seed = 7;
    for (int i = 0; i < 37 * 23 * 4 * 2; ++i) {
        seed = seed * 1103515245u + 12345u;
        source += static_cast<char>(seed >> 24);
    }
    write_file("source.rgba", source);
    const std::string make = "convert -size 37x23 -depth 16 rgba:source.rgba ";
    const std::string keyed = "-channel A -threshold 50% +channel ";
    const std::string grey = "-colorspace Gray -define png:color-type=";
    // ImageMagick keeps fully transparent pixels as a transparent colour
    // (tRNS) where it can: without alpha, none.
    const std::string opaque = "-alpha off ";
    // Pillow's palettes of 1 and 2 bits, the second with a transparent entry.
    const std::string pillow = "/usr/bin/python3 -c \"from PIL import Image\n"
                               "im = Image.new('P', (13, 5))\n"
                               "im.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 200, 200, 200])\n"
                               "im.putdata([i * 7 % 5 % 4 for i in range(65)])\n"
                               "im.save('picture.png', SAVE)\"";
    // Each picture by the kind the reader reports, which tells that the
    // tools made the kind asked for.
    struct Case {
        const char* kind;
        std::string command;
    };
    const Case cases[] = {
        {"greyscale, 8 bits", make + opaque + grey + "0 -define png:bit-depth=8 PNG:picture.png"},
        {"greyscale, 16 bits", make + opaque + grey + "0 -depth 16 PNG:picture.png"},
        {"greyscale, 1 bit", make + opaque + "-colorspace Gray -threshold 50% -define png:bit-depth=1 " +
                                 "-define png:color-type=0 PNG:picture.png"},
        {"greyscale with alpha, 8 bits", make + grey + "4 -define png:bit-depth=8 PNG:picture.png"},
        {"greyscale with alpha, 16 bits", make + grey + "4 -depth 16 PNG:picture.png"},
        {"RGB, 8 bits", make + opaque + "PNG24:picture.png"},
        {"RGB, 16 bits", make + opaque + "-depth 16 PNG48:picture.png"},
        {"RGB with alpha, 8 bits", make + "PNG32:picture.png"},
        {"RGB with alpha, 16 bits", make + "-depth 16 PNG64:picture.png"},
        {"palette, 8 bits, with a transparent colour", make + keyed + "-colors 12 PNG8:picture.png"},
        {"palette, 1 bit", std::string(pillow).replace(pillow.find("SAVE"), 4, "bits=1")},
        {"palette, 2 bits, with a transparent colour",
         std::string(pillow).replace(pillow.find("SAVE"), 4, "bits=2, transparency=2")},
        {"RGB, 8 bits, with a transparent colour", make + keyed + "PNG24:picture.png"},
        {"greyscale, 16 bits, with a transparent colour", make + keyed + grey + "0 -depth 16 PNG:picture.png"},
        {"RGB with alpha, 8 bits, interlaced", make + "-interlace PNG PNG32:picture.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(shell_status(c.command), 0) << c.command;
        const std::vector<std::uint8_t> file = bytes_of(read_file("picture.png"));
        const std::vector<std::uint8_t> model = libpng_rgba(file);
        ASSERT_FALSE(model.empty());
        prepare::Decoded whole;
        prepare::DecodeFailure failure;
        ASSERT_TRUE(prepare::decode_picture(file, {}, whole, failure)) << prepare::failure_text(failure);
        EXPECT_EQ(whole.kind, c.kind);
        ASSERT_EQ(whole.rgba.size(), model.size());
        EXPECT_TRUE(std::equal(model.begin(), model.end(), whole.rgba.data()));
        // Row by row where the decoder streams (not interlaced).
        KeptRows rows;
        prepare::Decoded streamed;
        ASSERT_TRUE(prepare::decode_picture(file, {}, streamed, failure, &rows)) << prepare::failure_text(failure);
        if (streamed.rgba.data() == nullptr) {
            EXPECT_EQ(rows.rgba, model);
        }
    }
}

} // namespace

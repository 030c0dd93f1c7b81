// Writes web/facts.js, the facts of bmptable and its preparation that the
// web page uses, from the code's own constants: the bitmap's layout, the
// limits, the light/dark rule, the module's words and bits, the file types
// and bmptable's messages. Built for Node.js and run by the build:
//   node page_facts.js OUTPUT
// Fails with status 1 and a message when OUTPUT cannot be written.
#include <cstdio>
#include <string>
#include <string_view>

#include "bitmap/layout.h"
#include "bitmap/messages.h"
#include "decode/file_type.h"
#include "prepare/page_module.h"
#include "prepare/prepare.h"

namespace {

// text as a JavaScript string. Cannot fail but by running out of memory.
std::string quoted(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// "  name: value,\n". Cannot fail but by running out of memory.
std::string field(std::string_view name, unsigned long long value)
{
    return "  " + std::string(name) + ": " + std::to_string(value) + ",\n";
}

std::string facts()
{
    using namespace page_module;
    namespace at = bitmap_field;
    std::string js = "// Made by the build from bmptable's code (src/prepare/page_facts.cpp): not to be edited.\n\n";
    js += "// Where bmptable reads each field of a bitmap (src/bitmap/layout.h).\nexport const layout = {\n" +
          field("dataOffset", at::data_offset) + field("infoSize", at::info_size) + field("width", at::width) +
          field("height", at::height) + field("bitCount", at::bit_count) + field("compression", at::compression) +
          field("colourTable", at::colour_table) + field("fileHeaderSize", file_header_size) +
          field("infoHeaderSize", info_header_size) + field("coreHeaderSize", core_header_size) +
          field("colourEntrySize", colour_entry_size) + field("coreColourEntrySize", core_colour_entry_size) +
          field("bitFields", bit_fields) + field("alphaBitFields", alpha_bit_fields) +
          field("bitFieldsSize", bit_fields_size) + field("alphaBitFieldsSize", alpha_bit_fields_size) +
          field("pixelsFrom", pixel_data_offset) + field("side", picture_side) + field("rowBytes", row_size) +
          field("bitmapSize", bitmap_bytes_used) + "};\n\n";
    js += "// The largest picture taken.\nexport const limits = {\n" + field("maxSide", prepare::max_side) +
          field("maxPixels", prepare::max_pixels) + "};\n\n";
    js += "// A colour is dark when (red x R + green x G + blue x B) x scale is below\n"
          "// below: bmptable-prepare's ink at its default threshold.\nexport const darkRule = {\n" +
          field("red", prepare::weight_r) + field("green", prepare::weight_g) + field("blue", prepare::weight_b) +
          field("scale", 255) +
          field("below", std::uint64_t{prepare::percent_luminance} * prepare::default_threshold_percent) +
          field("defaultThreshold", prepare::default_threshold_percent) + "};\n\n";
    js +=
        "// The preparation module's request and report (src/prepare/page_module.h).\nexport const moduleWords = {\n" +
        field("requestWords", request_words) + field("reportWords", report_words) +
        field("fileTypeBytes", file_type_bytes) + field("badSize", static_cast<int>(prepare::Result::bad_size)) +
        field("badOptions", static_cast<int>(prepare::Result::bad_options)) +
        field("notTransparent", static_cast<int>(prepare::Result::not_transparent)) + "};\n";
    js += "export const flagBits = {\n" + field("invert", invert_flag) + field("dither", dither_flag) +
          field("fit", fit_flag) + field("center", center_flag) + field("at", at_flag) + field("trim", trim_flag) +
          field("opaque", opaque_flag) + field("atkinson", atkinson_flag) + field("bayer", bayer_flag) +
          field("blackBackground", black_background_flag) + field("rotate90", rotate_90_flag) +
          field("rotate180", rotate_180_flag) + field("flipH", flip_horizontal_flag) +
          field("flipV", flip_vertical_flag) + field("stretchWidth", stretch_width_flag) +
          field("stretchHeight", stretch_height_flag) + "};\n";
    js += "export const reportBits = {\n" + field("mostlyInk", mostly_ink_bit) + field("noInk", no_ink_bit) +
          field("thinLinesLost", thin_lines_lost_bit) + field("clipped", clipped_bit) + "};\n\n";
    js +=
        "// What bmptable_file_type() gives: each type's name, \"\" for an unknown file.\nexport const fileTypes = [\n";
    for (int type = 0; type < prepare::file_type_count; ++type)
        js += "  " + quoted(prepare::file_type_name(static_cast<prepare::FileType>(type))) + ",\n";
    js += "];\n";
    js += "export const fileType = {\n" + field("unknown", static_cast<int>(prepare::FileType::unknown)) +
          field("bmp", static_cast<int>(prepare::FileType::bmp)) +
          field("png", static_cast<int>(prepare::FileType::png)) +
          field("jpeg", static_cast<int>(prepare::FileType::jpeg)) +
          field("gif", static_cast<int>(prepare::FileType::gif)) + "};\n\n";
    js += "// bmptable's messages (src/bitmap/messages.h), as the page reads them: UTF-8, no line end.\n"
          "export const messages = {\n";
    const struct {
        std::string_view name;
        const Message& message;
    } named[] = {
        {"noFileName", messages::no_file_name},
        {"cannotOpen", messages::cannot_open},
        {"cannotCreate", messages::cannot_create},
        {"cannotWrite", messages::cannot_write},
        {"not256Square", messages::not_256_square},
        {"notMonochrome", messages::not_monochrome},
        {"notUncompressed", messages::not_uncompressed},
        {"notAt62", messages::not_at_62},
        {"fixByHand", messages::fix_by_hand},
        {"endOfInput", messages::end_of_input},
        {"cannotRead", messages::cannot_read},
    };
    static_assert(std::size(named) == messages::all.size());
    for (const auto& entry : named)
        js += "  " + std::string(entry.name) + ": { text: " + quoted(entry.message.utf8) +
              ", meaning: " + quoted(entry.message.meaning) + " },\n";
    return js + "};\n";
}

} // namespace

int main(int argc, char** argv)
{
    std::FILE* out = argc == 2 ? std::fopen(argv[1], "wb") : nullptr;
    const std::string js = facts();
    if (out == nullptr || std::fputs(js.c_str(), out) < 0 || std::fclose(out) != 0) {
        (void)std::fprintf(stderr, "page_facts: cannot write %s\n", argc == 2 ? argv[1] : "(no OUTPUT given)");
        return 1;
    }
    return 0;
}

// Writes web/facts.js, the facts of bmptable that the web page uses, from the
// code's own constants: the bitmap's layout, the light/dark rule by which it
// tells a colour table's light entries, and bmptable's messages. Built for Node.js and run by the build:
//   node page_facts.js OUTPUT
// Fails with status 1 and a message when OUTPUT cannot be written.
#include <cstdio>
#include <string>
#include <string_view>

#include "bitmap/layout.h"
#include "bitmap/messages.h"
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
          field("pixelsFrom", pixel_data_offset) + field("side", picture_side) + field("rowBytes", row_size) + "};\n\n";
    js += "// A colour is dark when (red x R + green x G + blue x B) x scale is below\n"
          "// below: bmptable-prepare's ink at its default threshold.\nexport const darkRule = {\n" +
          field("red", prepare::weight_r) + field("green", prepare::weight_g) + field("blue", prepare::weight_b) +
          field("scale", 255) +
          field("below", std::uint64_t{prepare::percent_luminance} * prepare::default_threshold_percent) + "};\n\n";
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

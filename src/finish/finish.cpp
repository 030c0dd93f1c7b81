#include "finish/finish.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "table/format.h"

namespace finish {

namespace {

constexpr std::string_view crlf = "\r\n";
constexpr int side = 256;
// The shortest entry line with its CR LF, "{  0,0},": room for the entries
// is made once, for as many as the bytes could hold, at most a whole
// bitmap's.
constexpr std::size_t shortest_entry_line = 10;

// text as the table stage writes it, each '\n' as CR LF; cannot fail.
std::string as_written(std::string_view text)
{
    std::string written;
    for (const char c : text)
        written.append(c == '\n' ? crlf : std::string_view(&c, 1));
    return written;
}

// The lines of bytes, each without its CR LF; the last is what follows the
// last CR LF, empty when the bytes end with one. Cannot fail.
std::vector<std::string_view> split_lines(std::string_view bytes)
{
    std::vector<std::string_view> lines;
    for (std::size_t end; (end = bytes.find(crlf)) != std::string_view::npos; bytes.remove_prefix(end + crlf.size()))
        lines.push_back(bytes.substr(0, end));
    lines.push_back(bytes);
    return lines;
}

// Reads one number of up to three digits, after spaces when padded; gives
// -1 when there is none.
int read_number(std::string_view& text)
{
    int value = -1;
    std::size_t used = 0;
    while (used < text.size() && used < 3 && text[used] == ' ')
        ++used;
    const std::size_t digits_start = used;
    while (used < text.size() && used - digits_start < 3 && text[used] >= '0' && text[used] <= '9')
        value = (value < 0 ? 0 : value * 10) + (text[used++] - '0');
    text.remove_prefix(used);
    return value;
}

// Writes value (0 to 999) right-aligned in three columns, as "%3d" does, or
// with as many digits as it has, as "%d" does; gives the end.
char* put_number(char* at, int value, bool padded)
{
    if (value >= 100 || padded)
        *at++ = value >= 100 ? static_cast<char>('0' + value / 100) : ' ';
    if (value >= 10 || padded)
        *at++ = value >= 10 ? static_cast<char>('0' + value / 10 % 10) : ' ';
    *at++ = static_cast<char>('0' + value % 10);
    return at;
}

// Whether line is the entry line bmptable writes for (x, y), "{%3d,%3d},"
// or, for the last pixel of a byte, "{%3d,%d},".
bool is_entry_line(std::string_view line, int x, int y)
{
    std::array<char, 16> text{};
    char* at = text.data();
    *at++ = '{';
    at = put_number(at, x, true);
    *at++ = ',';
    at = put_number(at, y, x % table_format::pixels_per_byte != table_format::pixels_per_byte - 1);
    *at++ = '}';
    *at++ = ',';
    return line == std::string_view(text.data(), static_cast<std::size_t>(at - text.data()));
}

// The place of an entry line in bmptable's scan, the row labelled 255
// first and x rising within a row; gives -1 for a line that is no entry as
// bmptable writes it.
long scan_place(std::string_view line)
{
    std::string_view rest = line.substr(line.empty() ? 0 : 1);
    const int x = read_number(rest);
    if (rest.empty() || rest[0] != ',')
        return -1;
    rest.remove_prefix(1);
    const int y = read_number(rest);
    if (x < 0 || x >= side || y < 0 || y >= side || !is_entry_line(line, x, y))
        return -1;
    return static_cast<long>(side - 1 - y) * side + x;
}

// text with every "*/" broken, so that it stays inside a comment; cannot fail.
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// How many bytes the UTF-8 character starting with lead takes, 0 for a byte
// that starts none. Cannot fail.
std::size_t utf8_length(unsigned char lead)
{
    return lead < 0x80                    ? 1
           : lead >= 0xC2 && lead <= 0xDF ? 2
           : lead >= 0xE0 && lead <= 0xEF ? 3
           : lead >= 0xF0 && lead <= 0xF4 ? 4
                                          : 0;
}

bool is_utf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(static_cast<unsigned char>(text[at]));
        if (length == 0 || at + length > text.size())
            return false;
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0u) != 0x80u)
                return false;
        at += length;
    }
    return true;
}

// A base name split into its characters: UTF-8 where it is UTF-8, as on
// Linux; otherwise Shift-JIS, as bmptable.exe takes a name on a Japanese
// Windows, where the second byte of a character can look like an ASCII
// letter. Cannot fail.
std::vector<std::string_view> characters(std::string_view name)
{
    const bool utf8 = is_utf8(name);
    std::vector<std::string_view> split;
    for (std::size_t at = 0; at < name.size();) {
        const auto lead = static_cast<unsigned char>(name[at]);
        const bool double_byte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        std::size_t length = utf8 ? utf8_length(lead) : double_byte ? 2 : 1;
        length = std::min(length, name.size() - at);
        split.push_back(name.substr(at, length));
        at += length;
    }
    return split;
}

// The text made safe inside a C comment: no "*/", and valid UTF-8, a
// character of a Shift-JIS name written "_". Cannot fail.
std::string in_comment(std::string_view text)
{
    const bool utf8 = is_utf8(text);
    std::string safe;
    for (const std::string_view c : characters(text)) {
        if (c == "/" && !safe.empty() && safe.back() == '*')
            safe += ' ';
        safe += utf8 || static_cast<unsigned char>(c[0]) < 0x80 ? std::string(c) : std::string("_");
    }
    return safe;
}

// The keywords of C89 to C23, which no array may be called.
constexpr std::array<std::string_view, 59> keywords = {
    "alignas",
    "alignof",
    "auto",
    "bool",
    "break",
    "case",
    "char",
    "const",
    "constexpr",
    "continue",
    "default",
    "do",
    "double",
    "else",
    "enum",
    "extern",
    "false",
    "float",
    "for",
    "goto",
    "if",
    "inline",
    "int",
    "long",
    "nullptr",
    "register",
    "restrict",
    "return",
    "short",
    "signed",
    "sizeof",
    "static",
    "static_assert",
    "struct",
    "switch",
    "thread_local",
    "true",
    "typedef",
    "typeof",
    "typeof_unqual",
    "union",
    "unsigned",
    "void",
    "volatile",
    "while",
    "_Alignas",
    "_Alignof",
    "_Atomic",
    "_BitInt",
    "_Bool",
    "_Complex",
    "_Decimal128",
    "_Decimal32",
    "_Decimal64",
    "_Generic",
    "_Imaginary",
    "_Noreturn",
    "_Static_assert",
    "_Thread_local",
};

// The first lines every finished file begins with; cannot fail.
std::string opening(const Table& table, const Names& names)
{
    return "/* " + in_comment(names.file) + ": the table bmptable made from " + in_comment(table.base) +
           ".BMP, ready to compile. */\n"
           "/* bmptable's note: " +
           std::string(table_format::note_utf8) +
           " */\n"
           "/* (fix the array size and the trailing comma by hand): done here. */\n"
           "\n";
}

// The array's dimensions, "[COUNT][2]", one row for an empty table; cannot
// fail.
std::string dimensions(const Table& table)
{
    std::string text = "[";
    text += std::to_string(std::max<std::size_t>(table.entries.size(), 1));
    text += "][2]";
    return text;
}

} // namespace

const char* problem_text(Problem problem)
{
    switch (problem) {
    case Problem::none: return "no problem";
    case Problem::empty: return "is empty: bmptable writes no table for a compressed bitmap";
    case Problem::no_note: return "is not a table bmptable wrote: it does not begin with bmptable's note and CR LF";
    case Problem::no_head: return "is not a table bmptable wrote: no head line BASE_table [][2]= { after the note";
    case Problem::bad_entry: return "not an entry as bmptable writes it there, nor the closing line };";
    case Problem::incomplete:
        return "the table ends without its closing line: bmptable stopped before the end of the bitmap";
    case Problem::after_end: return "follows the table's closing line";
    }
    return "unknown problem";
}

Problem read_table(std::string_view bytes, Table& table, std::size_t& line)
{
    line = 1;
    if (bytes.empty())
        return Problem::empty;
    const std::string opening_lines = as_written(table_format::note);
    if (!bytes.starts_with(opening_lines))
        return Problem::no_note;
    bytes.remove_prefix(opening_lines.size());
    line = 3;
    // A line feed in the base name, written as CR LF, makes the head two lines.
    const std::string head_end = as_written(table_format::head_suffix);
    const std::size_t head_size = bytes.find(head_end);
    if (head_size == std::string_view::npos)
        return Problem::no_head;
    const std::vector<std::string_view> base_lines = split_lines(bytes.substr(0, head_size));
    table.base.clear();
    for (std::size_t i = 0; i < base_lines.size(); ++i)
        table.base.append(i == 0 ? "" : "\n").append(base_lines[i]);
    line += base_lines.size();
    bytes.remove_prefix(head_size + head_end.size());

    // The lines one by one, each without its CR LF; the last is what follows
    // the last CR LF, empty when the bytes end with one.
    table.entries.clear();
    table.entries.reserve(std::min(bytes.size() / shortest_entry_line, std::size_t{side} * side));
    const std::string_view closing_line = table_format::closing_line.substr(0, table_format::closing_line.size() - 1);
    long last_place = -1;
    for (;; ++line) {
        const std::size_t end = bytes.find(crlf);
        const bool last = end == std::string_view::npos;
        const std::string_view text = bytes.substr(0, end);
        if (text == closing_line) {
            if (last || bytes.size() != end + crlf.size()) {
                ++line;
                return Problem::after_end;
            }
            return Problem::none;
        }
        const long place = scan_place(text);
        if (place < 0 || place <= last_place) {
            // What bmptable leaves when it stops early: whole entries, then the end.
            return last && text.empty() ? Problem::incomplete : Problem::bad_entry;
        }
        if (last) {
            ++line;
            return Problem::incomplete;
        }
        last_place = place;
        table.entries.push_back(text);
        bytes.remove_prefix(end + crlf.size());
    }
}

const char* identifier_problem(std::string_view name)
{
    const bool all_identifier_chars = std::all_of(name.begin(), name.end(), is_identifier_char);
    if (!name.empty() && all_identifier_chars && !is_digit(name[0])) {
        if (name[0] == '_')
            return "begins with \"_\", a name C keeps for itself";
        if (std::find(keywords.begin(), keywords.end(), name) != keywords.end())
            return "is a keyword of C";
        return nullptr;
    }
    if (name.empty())
        return "is empty";
    if (is_digit(name[0]))
        return "begins with a digit";
    if (name.find_first_of(" \t\n\v\f\r") != std::string_view::npos)
        return "holds a space";
    return "holds characters other than the letters A to Z, the digits and \"_\"";
}

std::string identifier_for(std::string_view name)
{
    std::string made;
    for (const std::string_view c : characters(name))
        made += c.size() == 1 && is_identifier_char(c[0]) ? c[0] : '_';
    return made.empty() || is_digit(made[0]) || made[0] == '_' ? "bmp_" + made : made;
}

std::string compile_ready(const Table& table, const Names& names)
{
    const std::string& name = names.array;
    std::string text = opening(table, names);
    const bool linked = !names.header.empty();
    if (linked)
        text += "#include \"" + names.header + "\"\n\n";
    const std::string definition = (linked ? "" : "static ") + std::string("const unsigned char ") + name;
    if (table.entries.empty()) {
        text += "/* The bitmap has no pixel of index 0. C has no empty array, so the one row is a placeholder: use "
                "the count. */\n" +
                definition + dimensions(table) + " = {\n{  0,  0}\n};\n";
        if (!linked)
            text += "enum { " + name + "_count = 0 * (sizeof " + name + " / sizeof " + name + "[0]) };\n";
        return text;
    }
    text += definition + dimensions(table) + " = {\n";
    std::size_t entries_size = 0;
    for (const std::string_view entry : table.entries)
        entries_size += entry.size() + 1;
    // The entries copied straight into their place, each ended by LF.
    std::size_t at = text.size();
    text.resize(at + entries_size);
    for (const std::string_view entry : table.entries) {
        entry.copy(text.data() + at, entry.size());
        at += entry.size();
        text[at++] = '\n';
    }
    // The last entry without its comma.
    text.erase(text.size() - 2, 1);
    text += "};\n";
    if (!linked)
        text += "enum { " + name + "_count = sizeof " + name + " / sizeof " + name + "[0] };\n";
    return text;
}

std::string header(const Table& table, const Names& names)
{
    const std::string& name = names.array;
    std::string guard;
    for (const char c : name + "_H")
        guard += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return "/* " + in_comment(names.header) + ": the table bmptable made from " + in_comment(table.base) +
           ".BMP: its count and its array, defined in " + in_comment(names.file) +
           ". */\n"
           "#ifndef " +
           guard + "\n#define " + guard +
           "\n"
           "#ifdef __cplusplus\n"
           "extern \"C\" {\n"
           "#endif\n"
           "enum { " +
           name + "_count = " + std::to_string(table.entries.size()) + " };\n" + "extern const unsigned char " + name +
           dimensions(table) +
           ";\n"
           "#ifdef __cplusplus\n"
           "}\n"
           "#endif\n"
           "#endif\n";
}

} // namespace finish

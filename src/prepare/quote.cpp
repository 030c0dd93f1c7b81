#include "prepare/quote.h"

namespace {

// The characters a shell takes as they are, and those it takes as they are
// but at the start of a word. Bytes from 0x80 on, the letters of UTF-8, are
// taken too.
constexpr std::string_view plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./+-,:@%=^";
constexpr std::string_view plain_after_start = "~#";

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// $'\n' for a control character. Cannot fail but by running out of memory.
std::string escaped(unsigned char c)
{
    switch (c) {
    case '\n': return "$'\\n'";
    case '\t': return "$'\\t'";
    case '\r': return "$'\\r'";
    default: break;
    }
    const char digits[] = {static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + (c >> 3 & 7)),
                           static_cast<char>('0' + (c & 7)), '\0'};
    return std::string("$'\\") + digits + "'";
}

} // namespace

std::string shell_quoted(std::string_view word)
{
    bool needs_quotes = word.empty();
    for (std::size_t i = 0; i < word.size(); ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        const bool taken = c >= 0x80 || plain.find(static_cast<char>(c)) != std::string_view::npos ||
                           (i > 0 && plain_after_start.find(static_cast<char>(c)) != std::string_view::npos);
        needs_quotes = needs_quotes || !taken;
    }
    if (!needs_quotes)
        return std::string(word);
    // Runs of other characters in single quotes, each control character
    // escaped between them.
    std::string quoted;
    bool in_quotes = false;
    for (const char c : word) {
        const bool control = is_control(static_cast<unsigned char>(c));
        if (in_quotes == control) {
            quoted += '\'';
            in_quotes = !control;
        }
        if (control)
            quoted += escaped(static_cast<unsigned char>(c));
        else if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    if (word.empty())
        return "''";
    return in_quotes ? quoted + "'" : quoted;
}

std::string about_file(std::string_view name, std::string_view what)
{
    return shell_quoted(name) + ": " + std::string(what);
}

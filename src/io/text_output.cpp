#include "io/text_output.h"

#include <charconv>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

TextOutput::TextOutput(std::FILE* file, bool owns_file) : file_(file), owns_file_(owns_file)
{
    // Our buffer is the only one: full blocks go straight to the file.
    // Should that fail, the stream just keeps a buffer of its own.
    if (file_)
        (void)std::setvbuf(file_, nullptr, _IONBF, 0);
}

TextOutput::~TextOutput() { close(); }

void TextOutput::flush()
{
    if (used_ > 0 && file_ && std::fwrite(buffer_, 1, used_, file_) != used_)
        failed_ = true;
    used_ = 0;
}

void TextOutput::put(std::string_view text)
{
    while (!text.empty()) {
        std::size_t line = text.find('\n');
        std::size_t plain = line == std::string_view::npos ? text.size() : line;
        // Copy the run before the line feed, in pieces that fit the buffer.
        while (plain > 0) {
            reserve(1);
            std::size_t chunk = capacity - used_ < plain ? capacity - used_ : plain;
            std::memcpy(buffer_ + used_, text.data(), chunk);
            used_ += chunk;
            text.remove_prefix(chunk);
            plain -= chunk;
        }
        if (line == std::string_view::npos)
            return;
        reserve(line_end.size());
        std::memcpy(buffer_ + used_, line_end.data(), line_end.size());
        used_ += line_end.size();
        text.remove_prefix(1);
    }
}

void TextOutput::put_number(std::uint32_t value)
{
    char digits[10];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

int TextOutput::close()
{
    if (!file_)
        return -1;
    flush();
    if (std::fflush(file_) != 0 || std::ferror(file_))
        failed_ = true;
    if (owns_file_ && std::fclose(file_) != 0)
        failed_ = true;
    file_ = nullptr;
    return failed_ ? -1 : 0;
}

TextOutput create_text_file(const char* name) { return TextOutput(std::fopen(name, "wb"), true); }

TextOutput console_output()
{
#ifdef _WIN32
    // The console stream would otherwise turn our CR LF into CR CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return TextOutput(stdout, false);
}

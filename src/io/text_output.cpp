/*
 * Gathers text in the caller's buffer and hands it to the file when space runs out, or on flush()
 * or close(). A failed write sets failed_, which stops later writes but not the emptying of the
 * buffer, so callers can keep writing and learn of the failure from close().
 */
#include "io/text_output.h"

#include <charconv>
#include <cstring>

void TextOutput::flush()
{
    if (used_ > 0 && is_open() && !failed_ && !platform::write_all(file_, buffer_, used_))
        failed_ = true;
    used_ = 0;
}

void TextOutput::write_block()
{
    // When block_ is the whole buffer, room() can come here with less than a block held.
    if (used_ < block_) {
        flush();
        return;
    }
    if (is_open() && !failed_ && !platform::write_all(file_, buffer_, block_))
        failed_ = true;
    // At most room_limit bytes: room() asks for more only past the block.
    std::memmove(buffer_, buffer_ + block_, used_ - block_);
    // With a buffer of 12288 bytes the block is 8192, so a full buffer keeps 4096.
    used_ -= block_;
}

void TextOutput::put(std::string_view text)
{
    while (!text.empty()) {
        const std::size_t line = text.find('\n');
        std::size_t plain = line == std::string_view::npos ? text.size() : line;
        // The run before the line feed, in pieces that fit the buffer.
        while (plain > 0) {
            if (used_ == capacity_)
                write_block();
            const std::size_t chunk = capacity_ - used_ < plain ? capacity_ - used_ : plain;
            std::memcpy(buffer_ + used_, text.data(), chunk);
            used_ += chunk;
            text.remove_prefix(chunk);
            plain -= chunk;
        }
        if (line == std::string_view::npos)
            return;
        // Asking for both bytes at once keeps the pair contiguous in the buffer.
        char* const at = room<line_end.size()>();
        std::memcpy(at, line_end.data(), line_end.size());
        commit(at + line_end.size());
        text.remove_prefix(1);
    }
}

void TextOutput::put_number(std::uint32_t value)
{
    // The largest value, 4294967295, has ten digits, so to_chars() cannot run out of room.
    char digits[10];
    const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

int TextOutput::close()
{
    if (!is_open())
        return -1;
    flush();
    if (owns_file_ && !platform::close(file_))
        failed_ = true;
    // Makes a second close(), such as the destructor's, return early.
    file_ = platform::no_file;
    return failed_ ? -1 : 0;
}

// A buffered text destination, the console or the generated file. Every line
// feed written through put() goes out as CR LF, as on the system the texts
// were made for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/platform.h"

class TextOutput {
public:
    static constexpr std::string_view line_end = "\r\n";
    // The most that room() can be asked for, and so the smallest buffer.
    static constexpr std::size_t room_limit = 4096;

    // Writes to file through buffer. owns_file: closing this output also
    // closes the file. A buffer of at least twice room_limit is written in
    // blocks of its size less room_limit, each whole but the last, so that
    // every write of the file starts and ends at a multiple of the block,
    // which the page cache takes in larger pieces.
    template <std::size_t size>
    TextOutput(platform::Handle file, char (&buffer)[size], bool owns_file)
        : file_(file), owns_file_(owns_file), buffer_(buffer), capacity_(size),
          block_(size >= 2 * room_limit ? size - room_limit : size)
    {
        static_assert(size >= room_limit, "the buffer must hold the largest room() asked for");
    }
    ~TextOutput() { (void)close(); }
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    bool is_open() const { return file_ != platform::no_file; }
    // The file written to; no_file once closed.
    platform::Handle handle() const { return file_; }

    // Writes text, each '\n' as "\r\n".
    void put(std::string_view text);
    // Writes value in decimal, as many digits as it has.
    void put_number(std::uint32_t value);

    // Gives a place in the buffer for up to count bytes, written there
    // directly (line ends as line_end) and handed back with commit().
    template <std::size_t count>
    char* room()
    {
        static_assert(count <= room_limit);
        if (capacity_ - used_ < count)
            write_block();
        return buffer_ + used_;
    }
    // Takes the bytes written from room() up to end.
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_); }

    // Hands what is buffered to the file. After a failed write nothing more
    // is written, and close() gives -1.
    void flush();

    // Flushes and, if owned, closes the file. Gives 0, or -1 when any write
    // since the output was opened, or the close, failed, or when it was
    // never open.
    int close();

private:
    // Hands the first block to the file and keeps the bytes after it, or all
    // that is buffered when that is less than a block.
    void write_block();

    platform::Handle file_;
    bool owns_file_;
    bool failed_ = false;
    char* buffer_;
    std::size_t capacity_;
    std::size_t block_;
    std::size_t used_ = 0;
};

// The table file: the replacement of name (platform::create_replacement),
// written through buffer; the result is not open when it cannot be created
// or when name is the file of input. The output does not own the file:
// whoever closes it then commits or discards the replacement.
template <std::size_t size>
TextOutput create_replacement_text(const char* name, const platform::FileIdentity& input, char (&buffer)[size])
{
    return TextOutput(platform::create_replacement(name, &input), buffer, false);
}

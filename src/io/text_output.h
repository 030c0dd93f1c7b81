// A buffered text destination, the console or the generated file. Every line
// feed written through it goes out as CR LF, as on the system the texts were
// made for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

class TextOutput {
public:
    // owns_file: closing this output also closes the stream. The stream
    // should be in binary mode, so that nothing below adds its own CR.
    TextOutput(std::FILE* file, bool owns_file);
    ~TextOutput();
    TextOutput(const TextOutput&) = delete;
    TextOutput& operator=(const TextOutput&) = delete;

    bool is_open() const { return file_ != nullptr; }

    // Writes text, each '\n' as "\r\n".
    void put(std::string_view text);
    // Writes value in decimal, as many digits as it has.
    void put_number(std::uint32_t value);

    // Up to 8 bytes of text without a line feed, in an array of fixed size so
    // that it is copied in one move, however long it is.
    struct ShortText {
        char bytes[8];
        std::size_t size; // at most sizeof bytes
    };
    // Writes first, then second, then a line end. Made for the tens of
    // thousands of short lines of a table, where put() would spend more time
    // looking for line feeds than copying.
    void put_line(const ShortText& first, const ShortText& second)
    {
        reserve(sizeof first.bytes + sizeof second.bytes + line_end.size());
        char* const at = buffer_ + used_;
        const std::size_t second_at = first.size;
        const std::size_t end_at = second_at + second.size;
        used_ += end_at + line_end.size();
        std::memcpy(at, first.bytes, sizeof first.bytes);
        std::memcpy(at + second_at, second.bytes, sizeof second.bytes);
        std::memcpy(at + end_at, line_end.data(), line_end.size());
    }

    // Flushes and, if owned, closes the stream. Gives 0, or -1 when any write
    // since the output was opened, the flush or the close failed.
    int close();

private:
    static constexpr std::size_t capacity = 1 << 16;
    static constexpr std::string_view line_end = "\r\n";

    // Makes room for count more bytes, count <= capacity.
    void reserve(std::size_t count)
    {
        if (used_ > capacity - count)
            flush();
    }
    void flush();

    std::FILE* file_;
    bool owns_file_;
    bool failed_ = false;
    std::size_t used_ = 0;
    char buffer_[capacity];
};

// Creates or empties name for writing; the result is not open when that fails.
TextOutput create_text_file(const char* name);

// The process's standard output, set up to pass bytes through unchanged.
TextOutput console_output();

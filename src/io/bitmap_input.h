// The bitmap being converted, read front to back through one buffer.
#pragma once

#include <cstddef>
#include <span>

#include "io/platform.h"

class BitmapInput {
public:
    static constexpr int end_of_input = -1;

    // Takes ownership of file (no_file reads as empty) and reads it through
    // buffer, asking the file for at most limit bytes in all: the run never
    // waits for bytes it will not use.
    BitmapInput(platform::Handle file, std::span<unsigned char> buffer, std::size_t limit,
                platform::FileIdentity identity = {})
        : file_(file), identity_(identity), buffer_(buffer), unread_limit_(limit)
    {
    }
    ~BitmapInput() { close(); }
    BitmapInput(const BitmapInput&) = delete;
    BitmapInput& operator=(const BitmapInput&) = delete;

    bool is_open() const { return file_ != platform::no_file; }
    // The file's identity as taken when it was opened.
    const platform::FileIdentity& identity() const { return identity_; }
    // Whether a read of the file failed, which ends the input like its end.
    bool failed() const { return failed_; }

    // Reads up to count bytes into destination; gives the count actually
    // read, fewer only at the end of the input or after a failed read.
    std::size_t read(unsigned char* destination, std::size_t count);

    // Gives the next byte (0 to 255), or end_of_input at the end of the
    // input, past the limit or after a failed read.
    int read_byte()
    {
        if (next_ == filled_ && !refill())
            return end_of_input;
        return buffer_[next_++];
    }

    void close();

private:
    // Fills the buffer with what the file has, up to the limit; false when
    // nothing came.
    bool refill();

    platform::Handle file_;
    platform::FileIdentity identity_;
    std::span<unsigned char> buffer_;
    std::size_t unread_limit_;
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    bool failed_ = false;
};

// Opens name for binary reading; the result is not open when that fails or
// name is a directory.
inline BitmapInput open_bitmap(const char* name, std::span<unsigned char> buffer, std::size_t limit)
{
    platform::FileIdentity identity;
    const platform::Handle file = platform::open_for_reading(name, identity);
    return BitmapInput(file, buffer, limit, identity);
}

// The bitmap being converted, read front to back through one buffer.
#pragma once

#include <cstddef>
#include <cstdio>

class BitmapInput {
public:
    static constexpr int end_of_input = -1;

    // Takes ownership of an open binary stream; a null stream reads as empty.
    explicit BitmapInput(std::FILE* file);
    ~BitmapInput();
    BitmapInput(const BitmapInput&) = delete;
    BitmapInput& operator=(const BitmapInput&) = delete;

    bool is_open() const { return file_ != nullptr; }

    // Reads up to count bytes into destination; gives the count actually read.
    std::size_t read(unsigned char* destination, std::size_t count);

    // Gives the next byte (0 to 255), or end_of_input at the end of the file
    // or on a failed read.
    int read_byte()
    {
        if (next_ == filled_ && !refill())
            return end_of_input;
        return buffer_[next_++];
    }

    void close();

private:
    bool refill();

    std::FILE* file_;
    std::size_t next_ = 0;
    std::size_t filled_ = 0;
    unsigned char buffer_[8192];
};

// Opens name for binary reading; the result is not open when that fails.
BitmapInput open_bitmap(const char* name);

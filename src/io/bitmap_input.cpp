#include "io/bitmap_input.h"

#include <cstring>
#include <filesystem>

BitmapInput::BitmapInput(std::FILE* file) : file_(file)
{
    // Our buffer is the only one: blocks go straight from the file into it.
    // Should that fail, the stream just keeps a buffer of its own.
    if (file_)
        (void)std::setvbuf(file_, nullptr, _IONBF, 0);
}

BitmapInput::~BitmapInput() { close(); }

void BitmapInput::close()
{
    // Nothing was written to the input, so its close has nothing to report.
    if (file_)
        (void)std::fclose(file_);
    file_ = nullptr;
}

bool BitmapInput::refill()
{
    next_ = 0;
    filled_ = file_ ? std::fread(buffer_, 1, sizeof buffer_, file_) : 0;
    return filled_ > 0;
}

std::size_t BitmapInput::read(unsigned char* destination, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        if (next_ == filled_ && !refill())
            break;
        std::size_t chunk = filled_ - next_;
        if (chunk > count - done)
            chunk = count - done;
        std::memcpy(destination + done, buffer_ + next_, chunk);
        next_ += chunk;
        done += chunk;
    }
    return done;
}

BitmapInput open_bitmap(const char* name)
{
    // Some systems open a directory for reading; it is no bitmap either way.
    std::error_code ignored;
    if (std::filesystem::is_directory(name, ignored))
        return BitmapInput(nullptr);
    return BitmapInput(std::fopen(name, "rb"));
}

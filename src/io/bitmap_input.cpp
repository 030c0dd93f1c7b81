#include "io/bitmap_input.h"

#include <cstring>

void BitmapInput::close()
{
    // Nothing was written to the input, so its close has nothing to report.
    if (is_open())
        (void)platform::close(file_);
    file_ = platform::no_file;
}

bool BitmapInput::refill()
{
    next_ = 0;
    filled_ = 0;
    const std::size_t wanted = buffer_.size() < unread_limit_ ? buffer_.size() : unread_limit_;
    if (!is_open() || wanted == 0)
        return false;
    const std::size_t got = platform::read_some(file_, buffer_.data(), wanted);
    failed_ = got == platform::read_failed;
    filled_ = failed_ ? 0 : got;
    // The end, once met, stays: a terminal or a pipe would otherwise be asked
    // again and wait.
    unread_limit_ = filled_ > 0 ? unread_limit_ - filled_ : 0;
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
        std::memcpy(destination + done, &buffer_[next_], chunk);
        next_ += chunk;
        done += chunk;
    }
    return done;
}

// The input on a terminal, where a read after the end of the file would wait
// for the user to type more: once the end has come, it stays.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "io/bitmap_input.h"

namespace {

// A pseudo-terminal: the test types on its controller side, the input reads
// its terminal side, in canonical mode, where a line is handed over at its
// end and the end-of-file character at a line's start reads as the end.
class Terminal {
public:
    Terminal()
    {
        controller_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (controller_ < 0 || grantpt(controller_) != 0 || unlockpt(controller_) != 0)
            return;
        const char* name = ptsname(controller_);
        if (name)
            terminal_ = open(name, O_RDONLY | O_NOCTTY);
    }
    ~Terminal()
    {
        if (terminal_ >= 0)
            close(terminal_);
        if (controller_ >= 0)
            close(controller_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool is_open() const { return terminal_ >= 0; }
    // The terminal side for an input to own.
    int take_terminal()
    {
        const int taken = terminal_;
        terminal_ = -1;
        return taken;
    }
    bool type(const std::string& keys)
    {
        return write(controller_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    }

private:
    int controller_ = -1;
    int terminal_ = -1;
};

} // namespace

TEST(BitmapInput, OnATerminalTheEndOfFileIsNotAskedForAgain)
{
    Terminal terminal;
    ASSERT_TRUE(terminal.is_open()) << "no pseudo-terminal";
    const char end_of_file = '\x04'; // Ctrl-D, the default VEOF
    ASSERT_TRUE(terminal.type(std::string("BM\n") + end_of_file));

    unsigned char buffer[64];
    BitmapInput input(terminal.take_terminal(), buffer, 62 + 8192);
    // Read on a thread of its own: a read that waits for more typing is
    // released by typing, and fails the test instead of hanging it.
    auto reads = std::async(std::launch::async, [&input] {
        unsigned char line[16];
        const std::size_t got = input.read(line, sizeof line);
        const int after_end = input.read_byte();
        const int and_again = input.read_byte();
        return std::string(reinterpret_cast<const char*>(line), got) + "|" + std::to_string(after_end) + "|" +
               std::to_string(and_again);
    });
    if (reads.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        for (int release = 0; release < 3 && reads.wait_for(std::chrono::seconds(1)) == std::future_status::timeout;
             ++release)
            terminal.type(std::string("x\n") + end_of_file);
        ADD_FAILURE() << "a read after the end of the file waited for the terminal";
    }
    EXPECT_EQ(reads.get(), "BM\n|-1|-1");
}

// The input stream: what it hands over, and that it asks the file for no more
// than its limit, whatever the file holds and however small its buffer.
#include <gtest/gtest.h>

#include <string>

#include "io/bitmap_input.h"
#include "support/fixtures.h"

namespace {

// Reads the whole input through read() in pieces of the given size.
std::string read_all(BitmapInput& input, std::size_t piece)
{
    // A read that returns less than the piece asked for is taken as the end. With a limit of 41
    // and pieces of 5, eight full reads give 40 bytes and the ninth gives 1, which ends the loop.
    // The piece must be from 1 to 64: more would overrun the block, and 0 would loop for ever.
    std::string all;
    unsigned char block[64];
    for (;;) {
        const std::size_t got = input.read(block, piece);
        all.append(reinterpret_cast<const char*>(block), got);
        if (got < piece)
            return all;
    }
}

// As 7 and 256 share no factor, the values repeat only after 256 bytes. The 100 bytes used below
// all differ, so a byte lost, doubled or out of place at a refill shows up in the comparison.
std::string numbered_bytes(std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(i * 7 % 256);
    return bytes;
}

} // namespace

TEST(BitmapInput, HandsOverTheFileUpToItsLimitAcrossRefills)
{
    const std::string file = numbered_bytes(100);
    const struct {
        const char* what;
        std::size_t limit;
        std::size_t piece;
    } cases[] = {
        {"the limit inside the file, pieces across the buffer's refills", 41, 5},
        {"the limit at a refill of the buffer", 32, 3},
        {"the limit past the file's end", 1000, 64},
        {"no limit left", 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char buffer[16];
        BitmapInput input(file_holding(file), buffer, c.limit);
        // substr stops at the string's end, so the limit of 1000 expects all 100 bytes.
        EXPECT_EQ(read_all(input, c.piece), file.substr(0, c.limit));
        EXPECT_EQ(input.read_byte(), BitmapInput::end_of_input);
    }
}

TEST(BitmapInput, GivesBytesOneByOneAndThenTheEndForGood)
{
    unsigned char buffer[16];
    // The length 3 is given because the literal starts with a NUL, which would otherwise end it at
    // once.
    BitmapInput input(file_holding(std::string("\x00\xff\x7f", 3) + std::string(30, 'x')), buffer, 20);
    EXPECT_EQ(input.read_byte(), 0x00);
    EXPECT_EQ(input.read_byte(), 0xFF);
    EXPECT_EQ(input.read_byte(), 0x7F);
    unsigned char rest[32];
    // Of the limit of 20, three bytes are used, so 17 come back although the file still holds 30.
    EXPECT_EQ(input.read(rest, sizeof rest), 17u);
    for (int again = 0; again < 3; ++again)
        EXPECT_EQ(input.read_byte(), BitmapInput::end_of_input);
    EXPECT_EQ(input.read(rest, sizeof rest), 0u);
}

TEST(BitmapInput, AnInputThatIsNotOpenReadsAsEmpty)
{
    unsigned char buffer[16];
    BitmapInput input(platform::no_file, buffer, 100);
    EXPECT_FALSE(input.is_open());
    EXPECT_EQ(input.read_byte(), BitmapInput::end_of_input);
}

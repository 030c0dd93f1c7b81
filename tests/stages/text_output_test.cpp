#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "io/text_output.h"
#include "support/fixtures.h"

TEST(TextOutput, WritesEveryLineFeedAsCrLf)
{
    CapturedOutput captured;
    captured.output().put("a\nb\n\nc");
    captured.output().put_number(0);
    captured.output().put("\n");
    EXPECT_EQ(captured.bytes(), "a\r\nb\r\n\r\nc0\r\n");
}

TEST(TextOutput, WritesUnsigned32BitNumbersInFull)
{
    CapturedOutput captured;
    for (std::uint32_t value : {0u, 7u, 256u, 65535u, 4294967040u, 4294967295u}) {
        captured.output().put_number(value);
        captured.output().put(" ");
    }
    EXPECT_EQ(captured.bytes(), "0 7 256 65535 4294967040 4294967295 ");
}

TEST(TextOutput, KeepsTextIntactAcrossBufferFlushes)
{
    // Lines that straddle the buffer's end, and one text longer than it.
    std::string lines;
    std::string expected;
    for (int i = 0; i < 30000; ++i) {
        lines += "{ 12,345},\n";
        expected += "{ 12,345},\r\n";
    }
    const std::string long_run(200000, 'x');

    CapturedOutput captured;
    captured.output().put(lines);
    captured.output().put(long_run);
    captured.output().put("\n");
    EXPECT_EQ(captured.bytes(), expected + long_run + "\r\n");
}

TEST(TextOutput, HandsBackWhatWasWrittenIntoItsRoom)
{
    // Rooms of every size up to the largest, so that they start at every
    // offset from the buffer's end; only the committed part goes out.
    CapturedOutput captured;
    std::string expected;
    for (std::size_t i = 0; i < 3000; ++i) {
        char* const at = captured.output().room<TextOutput::room_limit>();
        const std::size_t used = i * 7 % (TextOutput::room_limit + 1);
        std::memset(at, 'a' + static_cast<int>(i % 26), TextOutput::room_limit);
        captured.output().commit(at + used);
        expected.append(used, static_cast<char>('a' + i % 26));
    }
    EXPECT_EQ(captured.bytes(), expected);
}

TEST(TextOutput, ALargeBufferWritesWholeBlocksUntilTheClose)
{
    // Rooms of every size and texts between them: the file only ever grows
    // by whole blocks, the buffer less room_limit, until the close writes
    // the rest; nothing is lost or moved on the way.
    std::FILE* const file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    static char buffer[3 * TextOutput::room_limit];
    constexpr long block = sizeof buffer - TextOutput::room_limit;
    std::string expected;
    TextOutput output(fileno(file), buffer, false);
    for (std::size_t i = 0; i < 3000; ++i) {
        if (i % 10 == 0) {
            output.put("a line\n");
            expected += "a line\r\n";
        }
        char* const at = output.room<TextOutput::room_limit>();
        const std::size_t used = i * 7 % (TextOutput::room_limit + 1);
        std::memset(at, 'a' + static_cast<int>(i % 26), used);
        output.commit(at + used);
        expected.append(used, static_cast<char>('a' + i % 26));
        // The writes go straight to the file, past the stream, which holds
        // nothing of its own: its end is the file's.
        ASSERT_EQ(std::fseek(file, 0, SEEK_END), 0);
        ASSERT_EQ(std::ftell(file) % block, 0) << "after room " << i;
    }
    ASSERT_EQ(output.close(), 0);
    std::string written(expected.size() + 1, '\0');
    std::rewind(file);
    written.resize(std::fread(written.data(), 1, written.size(), file));
    std::fclose(file);
    EXPECT_TRUE(written == expected) << written.size() << " bytes written, " << expected.size() << " expected";
}

TEST(TextOutput, ClosingReportsWhetherAllBytesArrived)
{
    CapturedOutput captured;
    captured.output().put("fine\n");
    EXPECT_EQ(captured.output().close(), 0);
    EXPECT_EQ(captured.output().close(), -1) << "an output closed once has nowhere to write";
}

#ifndef _WIN32
TEST(TextOutput, AFailedWriteMakesCloseFail)
{
    // The buffer fills and is written long before the close: the failure of
    // that early write must still show in the close result.
    char buffer[TextOutput::room_limit];
    TextOutput full(platform::create_replacement("/dev/full", nullptr), buffer, true);
    ASSERT_TRUE(full.is_open());
    full.put(std::string(1 << 20, 'x'));
    EXPECT_EQ(full.close(), -1);
}
#endif

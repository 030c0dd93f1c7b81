// Times the table stage on three pictures: every pixel of index 0 (the most
// output there can be), random pixels, half of them of index 0, and no pixel
// of index 0. The stage reads its pixel bytes from a small file that stays in
// the page cache and writes to /dev/null, so what is timed is the stage and
// its buffers, not the disk. Each run opens the file afresh, as the program
// does; that open is a few microseconds of the time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <bit>
#include <cstdio>
#include <random>
#include <string>

#include "table/table.h"

namespace {

constexpr std::size_t pixel_bytes = 8192;

// The pixel bytes in a temporary file of their own, for as long as it lives.
class PixelFile {
public:
    explicit PixelFile(const std::string& pixels)
    {
        std::FILE* file = fdopen(mkstemp(name_), "wb");
        std::fwrite(pixels.data(), 1, pixels.size(), file);
        std::fclose(file);
    }
    ~PixelFile() { std::remove(name_); }
    PixelFile(const PixelFile&) = delete;
    PixelFile& operator=(const PixelFile&) = delete;

    // Runs the table stage once on the pixels; gives whether it completed.
    bool run_table(TextOutput& table, TextOutput& console) const
    {
        static unsigned char buffer[platform::input_buffer_size];
        BitmapInput input = open_bitmap(name_, buffer, pixel_bytes);
        return write_table(input, table, console, "PIC");
    }

private:
    char name_[32] = "/tmp/bmptable-bench-XXXXXX";
};

// An output to /dev/null through a buffer of the program's size.
class DiscardingOutput {
public:
    TextOutput& output() { return output_; }

private:
    char buffer_[platform::table_buffer_size];
    TextOutput output_{platform::create_replacement("/dev/null", nullptr), buffer_, true};
};

// The number of bytes the table stage writes for the pixels.
long table_size(const PixelFile& pixels)
{
    std::FILE* file = std::tmpfile();
    static char buffer[platform::table_buffer_size];
    TextOutput table(fileno(file), buffer, false);
    DiscardingOutput console;
    pixels.run_table(table, console.output());
    table.close();
    const long size = lseek(fileno(file), 0, SEEK_END);
    std::fclose(file);
    return size;
}

void table_stage(benchmark::State& state, const std::string& pixels)
{
    int entries = 0;
    for (char stored : pixels)
        entries += std::popcount(static_cast<unsigned char>(~stored));
    const PixelFile file(pixels);
    const long bytes = table_size(file);

    DiscardingOutput table;
    DiscardingOutput console;
    for (auto _ : state) {
        if (!file.run_table(table.output(), console.output()))
            state.SkipWithError("the table stage met the end of its input");
    }
    state.SetBytesProcessed(bytes * state.iterations());
    using benchmark::Counter;
    state.counters["entries"] = Counter(entries);
    if (entries > 0) {
        state.counters["entries/s"] = Counter(entries, Counter::kIsIterationInvariantRate);
        state.counters["time/entry"] = Counter(entries, Counter::kIsIterationInvariantRate | Counter::kInvert);
    }
}

std::string random_pixels()
{
    std::mt19937 random(1);
    std::string pixels(pixel_bytes, '\0');
    for (char& stored : pixels)
        stored = static_cast<char>(random() & 0xff);
    return pixels;
}

BENCHMARK_CAPTURE(table_stage, all_index_0, std::string(pixel_bytes, '\x00'));
BENCHMARK_CAPTURE(table_stage, random_half, random_pixels());
BENCHMARK_CAPTURE(table_stage, all_background, std::string(pixel_bytes, '\xff'));

} // namespace

BENCHMARK_MAIN();

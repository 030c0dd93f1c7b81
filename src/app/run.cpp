#include "app/run.h"

#include <cstdlib>
#include <cstring>

#include "bitmap/header.h"
#include "bitmap/messages.h"
#include "table/table.h"

namespace {

// The Shift-JIS bytes, taken at compile time so that only they are in the program.
constexpr std::string_view no_file_name_text = messages::no_file_name.shift_jis;
constexpr std::string_view cannot_open_text = messages::cannot_open.shift_jis;
constexpr std::string_view cannot_create_text = messages::cannot_create.shift_jis;
constexpr std::string_view cannot_write_text = messages::cannot_write.shift_jis;

// The console takes a few hundred bytes: its buffer is the smallest that a
// TextOutput takes.
constexpr std::size_t console_buffer_size = TextOutput::room_limit;

// The suffixes are upper case, as on the system the program was made for.
constexpr std::string_view input_suffix = ".BMP";
constexpr std::string_view output_suffix = ".C";

// The most bytes of both names together that need no allocation: base names
// of up to 250 characters.
constexpr std::size_t fixed_names_room = 512;

// The input and the output name, formed from a base name of any length: in
// the fixed buffer given when they fit, otherwise in one block of the C
// library's memory, freed when the run ends.
class FileNames {
public:
    template <std::size_t size>
    FileNames(std::string_view base, char (&buffer)[size])
        : input_size_(base.size() + input_suffix.size()),
          block_size_(input_size_ + 1 + base.size() + output_suffix.size() + 1),
          block_(block_size_ <= size ? buffer : static_cast<char*>(std::malloc(block_size_))),
          owns_block_(block_ != buffer)
    {
        if (block_ == nullptr)
            return;
        char* at = append(append(block_, base), input_suffix);
        *at++ = '\0';
        at = append(append(at, base), output_suffix);
        *at = '\0';
    }
    ~FileNames()
    {
        if (owns_block_)
            std::free(block_);
    }
    FileNames(const FileNames&) = delete;
    FileNames& operator=(const FileNames&) = delete;

    // False when there was no memory for the names.
    bool formed() const { return block_ != nullptr; }
    std::string_view input() const { return {block_, input_size_}; }
    const char* output() const { return block_ + input_size_ + 1; }

private:
    static char* append(char* at, std::string_view text)
    {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }

    std::size_t input_size_;
    std::size_t block_size_;
    char* block_;
    bool owns_block_;
};

static_assert(!platform::whole_bitmap_in_one_read || platform::input_buffer_size >= bitmap_bytes_used,
              "the input buffer holds all that is used of a bitmap");

int run_words(int argc, char** argv, TextOutput& console)
{
    if (argc < 2) {
        console.put(no_file_name_text);
        return failure_status;
    }
    const std::string_view base_name = argv[1];
    static char names_buffer[fixed_names_room];
    const FileNames names(base_name, names_buffer);
    if (!names.formed()) {
        console.put(cannot_open_text);
        return failure_status;
    }

    static unsigned char input_buffer[platform::input_buffer_size];
    BitmapInput input = open_bitmap(names.input().data(), input_buffer, bitmap_bytes_used);
    if (!input.is_open()) {
        console.put(cannot_open_text);
        return failure_status;
    }
    static char table_buffer[platform::table_buffer_size];
    TextOutput table = create_replacement_text(names.output(), input.identity(), table_buffer);
    if (!table.is_open()) {
        console.put(cannot_create_text);
        return failure_status;
    }
    return convert(input, table, console,
                   {.base_name = base_name, .input_name = names.input(), .output_name = names.output()});
}

} // namespace

int convert(BitmapInput& input, TextOutput& table, TextOutput& console, RunNames names)
{
    // A compressed bitmap, an early end and a failed read leave no finished
    // table: the file made for it goes, and the one there before stays.
    const bool go_on = report_header_and_decide(input, console, names.input_name) == RunOutcome::go_on;
    console.flush();
    const bool complete = go_on && write_table(input, table, console, names.base_name);
    input.close();
    const platform::Handle file = table.handle();
    const bool flushed = table.close() == 0;
    if (!complete || !flushed)
        platform::discard_replacement(file);
    else if (platform::commit_replacement(file, names.output_name))
        return 0;
    // Only a whole table can fail to be written: any other is not kept.
    if (complete)
        console.put(cannot_write_text);
    console.flush();
    return failure_status;
}

int run_command(int argc, char** argv)
{
    platform::prepare_process();
    static char console_buffer[console_buffer_size];
    TextOutput console(platform::console(), console_buffer, false);
    const int status = run_words(argc, argv, console);
    // What the console says never changes the status.
    (void)console.close();
    return status;
}

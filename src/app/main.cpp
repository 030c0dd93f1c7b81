// bmptable BASE: reads BASE.BMP, a 256 x 256 1-bit bitmap, reports its header
// on the console and writes BASE.C, a C table of the coordinates of every
// pixel whose stored bit is 0.

#include <csignal>
#include <string>
#include <string_view>

#include "bitmap/header.h"
#include "io/bitmap_input.h"
#include "io/text_output.h"
#include "table/table.h"

namespace {

// Shift-JIS texts, each shown in its Japanese above it.

// ファイル名を指定してください。
constexpr std::string_view no_file_name =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3"
    "\x82\xa2\x81\x42\n";
// ファイルが開けません。
constexpr std::string_view cannot_open =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x81\x42\n";
// ファイルが作成できません。
constexpr std::string_view cannot_create =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42\n";

// The 8-bit status of the value -1, which every failure ends with.
constexpr int failure_status = 255;

int run(int argc, char** argv, TextOutput& console)
{
    if (argc < 2) {
        console.put(no_file_name);
        return failure_status;
    }
    // The suffixes are upper case, as on the system the program was made for.
    const std::string base_name = argv[1];
    const std::string input_name = base_name + ".BMP";
    const std::string output_name = base_name + ".C";

    BitmapInput input = open_bitmap(input_name.c_str());
    if (!input.is_open()) {
        console.put(cannot_open);
        return failure_status;
    }
    TextOutput table = create_text_file(output_name.c_str());
    if (!table.is_open()) {
        console.put(cannot_create);
        return failure_status;
    }

    // A compressed bitmap leaves the table file empty, an early end leaves
    // it partial: neither is a finished table.
    const bool complete = write_header_report(input, console, input_name) == RunOutcome::go_on &&
                          write_table(input, table, console, base_name);
    input.close();
    const int closed = table.close();
    return complete && closed == 0 ? 0 : failure_status;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef SIGPIPE
    // A console whose reader has gone is one more console that refuses
    // writes: the run must still end with its own status, not be killed by
    // the signal such writes raise.
    (void)std::signal(SIGPIPE, SIG_IGN);
#endif
    TextOutput console = console_output();
    const int status = run(argc, argv, console);
    console.close();
    return status;
}

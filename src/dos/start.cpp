// The entry of the MS-DOS .COM program: its stack, zeroed storage and
// command-line words, then the run and its status.
//
// DOS loads a .COM file at offset 100h of a segment, after the 256-byte
// program segment prefix (PSP), with CS, DS, ES and SS all on that segment,
// and jumps to its first byte. cmake/dos-com.ld puts _start there.
#include <cstddef>
#include <cstdint>

#include "app/run.h"

// Laid out by the linker script.
extern "C" {
extern const unsigned char psp_command_length; // offset 80h of the PSP
extern const char psp_command_text[]; // offset 81h, ended by CR
extern void (*const init_array_start[])();
extern void (*const init_array_end[])();
}

// The compiler's 16-bit mode addresses through 32-bit registers, so the top
// halves of ESP and EBP are cleared with the stack set up. The program's
// storage, code to stack, must lie in the memory DOS gave it; the first word
// of the PSP past the int 20h holds the segment where that memory ends.
asm(".pushsection .text.dos_start, \"ax\"\n"
    ".code16\n"
    ".globl _start\n"
    "_start:\n"
    "    cld\n"
    "    movw 2, %ax\n"
    "    movw %cs, %bx\n"
    "    subw %bx, %ax\n"
    "    cmpw $program_paragraphs, %ax\n"
    "    jb 1f\n"
    "    movl $stack_top, %esp\n"
    "    xorl %ebp, %ebp\n"
    "    movw $bss_start, %di\n"
    "    movw $bss_size, %cx\n"
    "    xorb %al, %al\n"
    "    rep stosb\n"
    "    calll dos_main\n"
    // Too little memory: the program cannot start, and ends with the status
    // of every failure.
    "1:  movw $0x4cff, %ax\n"
    "    int $0x21\n"
    ".code16gcc\n"
    ".popsection\n");

namespace {

// The words of a command line of at most 126 characters: alternating
// one-character words and spaces make 63 of them.
constexpr std::size_t longest_command_line = 126;
constexpr std::size_t most_words = (longest_command_line + 1) / 2;

char command_line[longest_command_line + 1];
// DOS 2 gives a program no name of its own.
char program_name[] = "BMPTABLE";
char* arguments[1 + most_words + 1];

bool separates_words(char c) { return c == ' ' || c == '\t'; }

// Splits the command line of the PSP into words at spaces and tabs, in place;
// gives their count with the program's name.
int split_command_line()
{
    std::size_t length = psp_command_length;
    if (length > longest_command_line)
        length = longest_command_line;
    int count = 0;
    arguments[count++] = program_name;
    bool in_word = false;
    for (std::size_t i = 0; i < length && psp_command_text[i] != '\r'; ++i) {
        const char c = psp_command_text[i];
        command_line[i] = separates_words(c) ? '\0' : c;
        if (!separates_words(c) && !in_word)
            arguments[count++] = &command_line[i];
        in_word = !separates_words(c);
    }
    arguments[count] = nullptr;
    return count;
}

// Ends the process with the low 8 bits of status; does not return.
[[noreturn]] void end_process(int status)
{
    const std::uint16_t ax = 0x4c00 | static_cast<std::uint8_t>(status);
    asm volatile("int $0x21" : : "a"(ax));
    __builtin_unreachable();
}

} // namespace

// Runs the static constructors, then the program, and ends with its status;
// does not return.
extern "C" [[noreturn, gnu::used]] void dos_main()
{
    for (const auto* constructor = init_array_start; constructor != init_array_end; ++constructor)
        (*constructor)();
    const int argc = split_command_line();
    end_process(run_command(argc, arguments));
}

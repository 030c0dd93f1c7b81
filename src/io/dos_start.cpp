// What a hosted C++ run-time library gives a program, for the MS-DOS .COM
// build: the entry, with its stack, zeroed storage and command-line words;
// the memory functions the compiler and the program call; malloc and free.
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
extern const char psp_command_text[];          // offset 81h, ended by CR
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

// Cannot fail.
bool separates_words(char c) { return c == ' ' || c == '\t'; }

// Splits the command line of the PSP into words at spaces and tabs, in place;
// gives their count with the program's name. Cannot fail.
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

constexpr std::size_t arena_size = 512;
constexpr std::size_t block_alignment = 4;
alignas(block_alignment) unsigned char arena[arena_size];
std::size_t arena_used = 0;
std::size_t live_blocks = 0;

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

// The program asks for its two file names at the start and gives them back at
// the end, so blocks are handed out from the arena in turn, and the arena is
// whole again once every block has been freed.
extern "C" {

// Gives nullptr when the arena has no room for size bytes.
void* malloc(std::size_t size)
{
    const std::size_t rounded = (size + block_alignment - 1) & ~(block_alignment - 1);
    if (rounded < size || rounded > arena_size - arena_used)
        return nullptr;
    void* const block = arena + arena_used;
    arena_used += rounded;
    ++live_blocks;
    return block;
}

// Cannot fail; a null block is ignored.
void free(void* block)
{
    if (block != nullptr && --live_blocks == 0)
        arena_used = 0;
}

// The memory functions use the string instructions on 32-bit registers, as
// the compiler's addresses are; a loop here could be turned by the compiler
// into a call of the very function it is in. None of them can fail. Their
// parameters are the C library's.
// NOLINTBEGIN(bugprone-easily-swappable-parameters)

void* memcpy(void* destination, const void* source, std::size_t count)
{
    void* to = destination;
    asm volatile("rep movsb (%%esi), %%es:(%%edi)" : "+D"(to), "+S"(source), "+c"(count) : : "memory");
    return destination;
}

void* memset(void* destination, int value, std::size_t count)
{
    void* to = destination;
    asm volatile("rep stosb %%al, %%es:(%%edi)" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, std::size_t count)
{
    if (destination <= source || static_cast<const char*>(source) + count <= destination)
        return memcpy(destination, source, count);
    // Overlapping with the destination above: copy from the last byte down.
    void* to = static_cast<char*>(destination) + count - 1;
    const void* from = static_cast<const char*>(source) + count - 1;
    asm volatile("std\n\trep movsb (%%esi), %%es:(%%edi)\n\tcld"
                 : "+D"(to), "+S"(from), "+c"(count)
                 :
                 : "memory");
    return destination;
}

void* memchr(const void* bytes, int value, std::size_t count)
{
    if (count == 0)
        return nullptr;
    const void* at = bytes;
    bool found;
    asm("repne scasb %%es:(%%edi), %%al" : "+D"(at), "+c"(count), "=@ccz"(found) : "a"(value) : "memory");
    return found ? static_cast<char*>(const_cast<void*>(at)) - 1 : nullptr;
}

std::size_t strlen(const char* text)
{
    std::size_t count = ~std::size_t{0};
    const char* at = text;
    asm("repne scasb %%es:(%%edi), %%al" : "+D"(at), "+c"(count) : "a"(0) : "memory");
    return ~count - 1;
}

int memcmp(const void* left, const void* right, std::size_t count)
{
    const auto* a = static_cast<const unsigned char*>(left);
    const auto* b = static_cast<const unsigned char*>(right);
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

// NOLINTEND(bugprone-easily-swappable-parameters)
} // extern "C"

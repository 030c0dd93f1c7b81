// The part of a C library the MS-DOS program calls, which a hosted system's
// C library would give it: malloc and free over a small arena, and the
// memory functions the compiler and the program call.
#include <cstddef>

namespace {

constexpr std::size_t arena_size = 512;
constexpr std::size_t block_alignment = 4;
alignas(block_alignment) unsigned char arena[arena_size];
std::size_t arena_used = 0;
std::size_t live_blocks = 0;

} // namespace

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

// A null block is ignored.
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
    // The constraints a line each, as the formatter would not keep them.
    // clang-format off
    asm volatile("std\n\trep movsb (%%esi), %%es:(%%edi)\n\tcld"
                 : "+D"(to), "+S"(from), "+c"(count)
                 :
                 : "memory");
    // clang-format on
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

/*
 * Refuses every bitmap without opening it, after writing one line to out.
 */
#include "prepare/check.h"

CheckVerdict check_bitmap(const char* /*path*/, bool /*preview*/, std::FILE* out)
{
    std::fputs("not built yet\n", out);
    return CheckVerdict::refused;
}

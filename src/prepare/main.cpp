// bmptable-prepare [OPTIONS] PICTURE BASE: turns a picture into the BASE.BMP
// that bmptable reads exactly as the picture looks.
// bmptable-prepare --check FILE: says what bmptable will make of a bitmap.
#include <cstdio>
#include <cstring>

#include "prepare/check.h"

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--check") == 0)
        return static_cast<int>(check_bitmap(argv[2], argc >= 4 && std::strcmp(argv[3], "--preview") == 0, stdout));
    (void)std::fputs("bmptable-prepare: not built yet\n", stderr);
    return 2;
}

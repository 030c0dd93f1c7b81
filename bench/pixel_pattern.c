/* pixel_pattern KIND: writes the 8,192 pixel bytes of a 256 x 256 1-bit
 * picture to standard output, for bench/compare's pictures:
 *   XX           every stored byte the hexadecimal value XX (00: every
 *                pixel of index 0; 01: the first seven of every byte)
 *   random N     each pixel of index 0 with a chance of N in 100, from a
 *                generator of its own, so the same bytes on every machine
 *   every-value  every byte value in every byte column of a row
 * Fails with status 1, and a message, on a KIND it does not know. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { pixel_bytes = 8192, row_bytes = 32 };

/* xorshift: a number from 0 to 99. */
static unsigned long long state = 0x2545f4914f6cdd1dull;
static unsigned percent(void)
{
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return (unsigned)(state % 100);
}

int main(int argc, char **argv)
{
    unsigned char pixels[pixel_bytes];
    char *end = NULL;
    if (argc == 2 && strcmp(argv[1], "every-value") == 0) {
        for (int at = 0; at < pixel_bytes; ++at)
            pixels[at] = (unsigned char)(at / row_bytes + at % row_bytes * 7);
    } else if (argc == 3 && strcmp(argv[1], "random") == 0) {
        unsigned long chance = strtoul(argv[2], &end, 10);
        if (*end != '\0' || chance > 100) {
            fprintf(stderr, "pixel_pattern: not a percentage: %s\n", argv[2]);
            return 1;
        }
        for (int at = 0; at < pixel_bytes; ++at) {
            unsigned stored = 0;
            for (int bit = 0; bit < 8; ++bit)
                stored = stored << 1 | (percent() >= chance);
            pixels[at] = (unsigned char)stored;
        }
    } else if (argc == 2) {
        unsigned long value = strtoul(argv[1], &end, 16);
        if (*end != '\0' || value > 0xff) {
            fprintf(stderr, "pixel_pattern: unknown pattern %s\n", argv[1]);
            return 1;
        }
        memset(pixels, (int)value, sizeof pixels);
    } else {
        fputs("usage: pixel_pattern XX | random PERCENT | every-value\n", stderr);
        return 1;
    }
    return fwrite(pixels, 1, sizeof pixels, stdout) == sizeof pixels ? 0 : 1;
}

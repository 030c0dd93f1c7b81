/* plain_fprintf BASE: bmptable's whole job written the way anyone would
 * write it first, with stdio: fopen, fread and getc for the bitmap, printf
 * for the report, one fprintf per table entry into a file of a temporary
 * name beside BASE.C, renamed over it once whole. bench/compare times bmptable
 * against it and checks that both give the same bytes. It is a yardstick,
 * not a second implementation: it skips the checks that do not change the
 * bytes of a good run (a directory named as the bitmap, the table file
 * being the bitmap under another name). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Shift-JIS texts, each shown in its Japanese above it. */

/* ファイル名を指定してください。 */
static const char no_file_name[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3"
    "\x82\xa2\x81\x42\r\n";
/* ファイルが開けません。 */
static const char cannot_open[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x81\x42\r\n";
/* ファイルが作成できません。 */
static const char cannot_create[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42\r\n";
/* 画像サイズが２５６×２５６じゃありません！ */
static const char not_256_square[] =
    "\x89\xe6\x91\x9c\x83\x54\x83\x43\x83\x59\x82\xaa\x82\x51\x82\x54\x82\x55\x81\x7e"
    "\x82\x51\x82\x54\x82\x55\x82\xb6\x82\xe1\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x49\r\n";
/* モノクロじゃありません！ */
static const char not_monochrome[] =
    "\x83\x82\x83\x6d\x83\x4e\x83\x8d\x82\xb6\x82\xe1\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x49\r\n";
/* 無圧縮じゃありません！ */
static const char not_uncompressed[] =
    "\x96\xb3\x88\xb3\x8f\x6b\x82\xb6\x82\xe1\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x49\r\n";
/* 画像データのオフセットが６２じゃありません！ */
static const char offset_not_62[] =
    "\x89\xe6\x91\x9c\x83\x66\x81\x5b\x83\x5e\x82\xcc\x83\x49\x83\x74\x83\x5a\x83\x62\x83\x67\x82\xaa"
    "\x82\x55\x82\x51\x82\xb6\x82\xe1\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x49\r\n";
/* 配列サイズと末尾のカンマは手動で修正してください。 */
static const char fix_by_hand_note[] =
    "\x94\x7a\x97\xf1\x83\x54\x83\x43\x83\x59\x82\xc6\x96\x96\x94\xf6\x82\xcc\x83\x4a\x83\x93\x83\x7d"
    "\x82\xcd\x8e\xe8\x93\xae\x82\xc5\x8f\x43\x90\xb3\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42\r\n\r\n";
/* EOFです！ */
static const char end_of_input[] = "EOF\x82\xc5\x82\xb7\x81\x49\r\n";

/* The header's little-endian fields, read from bytes already in memory. */
static unsigned long u16(const unsigned char *at) { return (unsigned long)at[0] | (unsigned long)at[1] << 8; }
static unsigned long u32(const unsigned char *at) { return u16(at) | u16(at + 2) << 16; }

int main(int argc, char **argv)
{
    if (argc < 2) {
        fputs(no_file_name, stdout);
        return 255;
    }
    size_t length = strlen(argv[1]);
    char *input_name = malloc(length + 5);
    char *output_name = malloc(length + 3);
    char *temporary_name = malloc(length + 13);
    if (input_name == NULL || output_name == NULL || temporary_name == NULL)
        return 255;
    sprintf(input_name, "%s.BMP", argv[1]);
    sprintf(output_name, "%s.C", argv[1]);
    sprintf(temporary_name, "%s.C.plain-new", argv[1]);

    FILE *input = fopen(input_name, "rb");
    if (input == NULL) {
        fputs(cannot_open, stdout);
        return 255;
    }
    FILE *output = fopen(temporary_name, "wb");
    if (output == NULL) {
        fputs(cannot_create, stdout);
        return 255;
    }

    unsigned char header[62] = {0};
    size_t got = fread(header, 1, 54, input);
    (void)got; /* a short header reads as zeros, as in bmptable */
    unsigned long width = u32(header + 18), height = u32(header + 22);
    unsigned long bit_count = u16(header + 28), compression = u32(header + 30);
    printf("FILE NAME %s\r\n", input_name);
    printf("bcWidth : %lu\r\n", width);
    printf("bcHeight : %lu\r\n", height);
    printf("bcBitCount : %lu\r\n", bit_count);
    printf("biCompression : %lu\r\n", compression);
    if (width != 256 || height != 256)
        fputs(not_256_square, stdout);
    if (bit_count != 1)
        fputs(not_monochrome, stdout);
    int complete = 0;
    if (compression != 0) {
        fputs(not_uncompressed, stdout);
    } else {
        if (u32(header + 10) != 62)
            fputs(offset_not_62, stdout);
        got = fread(header + 54, 1, 8, input);
        fputs(fix_by_hand_note, output);
        fprintf(output, "%s_table [][2]= {\r\n", argv[1]);
        complete = 1;
        for (int y = 255; y >= 0 && complete; --y) {
            for (int x = 0; x < 256; x += 8) {
                int stored = getc(input);
                if (stored == EOF) {
                    fputs(end_of_input, stdout);
                    complete = 0;
                    break;
                }
                for (int bit = 0; bit < 8; ++bit) {
                    if (stored & 0x80 >> bit)
                        continue;
                    if (bit == 7)
                        fprintf(output, "{%3d,%d},\r\n", x + bit, y);
                    else
                        fprintf(output, "{%3d,%3d},\r\n", x + bit, y);
                }
            }
        }
        if (complete)
            fputs("};\r\n", output);
    }
    fclose(input);
    int written = fclose(output) == 0 && complete && rename(temporary_name, output_name) == 0;
    if (!written)
        remove(temporary_name);
    free(input_name);
    free(output_name);
    free(temporary_name);
    return written ? 0 : 255;
}

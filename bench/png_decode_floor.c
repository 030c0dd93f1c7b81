/* png_decode_floor PICTURE.png [OUTPUT]
 *
 * bench/prepare-compare's floor for a PNG: the least any program that reads
 * the picture with libpng must do. It decodes every row, as the file stores
 * it (no expansion to other colours or depths, each pass of an interlaced
 * file in turn), into one row buffer and throws the row away; nothing is
 * kept or scaled. Reads the file by stdio, as libpng's own I/O does.
 *
 * Given OUTPUT, it then writes a 256 x 256 1-bit BMP's worth of bytes
 * (8,254, all zero) as a program must that replaces a bitmap safely: to the
 * new file OUTPUT.floor-new beside it, in one write, closed and renamed over
 * OUTPUT (no sync). Built a second time as png_decode_floor_linked, with
 * the C++ library loaded and every symbol bound at start as the Debian
 * build of bmptable-prepare is linked, it is that build's floor.
 *
 * Exits 0 when every row was decoded (and OUTPUT replaced), 1 on wrong
 * arguments, 2 when the file cannot be opened, is not a PNG or is damaged
 * (libpng's message on standard error), 3 when libpng's structures or the
 * row buffer cannot be allocated, 4 when OUTPUT cannot be written or
 * renamed over (the new file removed, the old OUTPUT kept). */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Writes the bitmap's bytes to OUTPUT by a new file renamed over it; gives
 * 0, or 4 when a call fails. */
static int replace(const char *output)
{
    static const unsigned char bitmap[8254];
    char new_name[4096];
    if (snprintf(new_name, sizeof new_name, "%s.floor-new", output) >= (int)sizeof new_name)
        return 4;
    const int file = open(new_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0)
        return 4;
    const int written = write(file, bitmap, sizeof bitmap) == (ssize_t)sizeof bitmap;
    if (close(file) != 0 || !written || rename(new_name, output) != 0) {
        unlink(new_name);
        return 4;
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        fputs("usage: png_decode_floor PICTURE.png [OUTPUT]\n", stderr);
        return 1;
    }
    FILE *file = fopen(argv[1], "rb");
    if (file == NULL) {
        perror(argv[1]);
        return 2;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png == NULL ? NULL : png_create_info_struct(png);
    if (info == NULL)
        return 3;
    /* Volatile: set after setjmp and read after a longjmp. */
    png_bytep volatile row = NULL;
    if (setjmp(png_jmpbuf(png))) {
        free(row);
        png_destroy_read_struct(&png, &info, NULL);
        fclose(file);
        return 2;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    row = malloc(png_get_rowbytes(png, info));
    if (row == NULL) {
        png_destroy_read_struct(&png, &info, NULL);
        fclose(file);
        return 3;
    }
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, row, NULL);
    png_read_end(png, NULL);
    free(row);
    png_destroy_read_struct(&png, &info, NULL);
    fclose(file);
    return argc == 3 ? replace(argv[2]) : 0;
}

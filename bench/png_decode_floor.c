/* png_decode_floor PICTURE.png
 *
 * bench/prepare-compare's floor for a PNG: the least any program that reads
 * the picture with libpng must do. It decodes every row, as the file stores
 * it (no expansion to other colours or depths, each pass of an interlaced
 * file in turn), into one row buffer and throws the row away; nothing is
 * kept, scaled or written. Reads the file by stdio, as libpng's own I/O
 * does.
 *
 * Exits 0 when every row was decoded, 1 on wrong arguments, 2 when the file
 * cannot be opened, is not a PNG or is damaged (libpng's message on
 * standard error), 3 when libpng's structures or the row buffer cannot be
 * allocated. */
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fputs("usage: png_decode_floor PICTURE.png\n", stderr);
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
    return 0;
}

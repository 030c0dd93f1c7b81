/* safe_write_floor BASE TABLE: the least any program can do for bmptable's
 * job done safely, the floor bench/compare holds bmptable to: BASE.BMP read
 * in one read, the report in one write, and the table, whose bytes it does
 * not make but maps from the file TABLE (bmptable's own), written in one
 * write to a new file in the folder, closed and renamed over BASE.C. It
 * checks nothing but the calls it makes, and calls nothing of the C library
 * but the system's calls, whose own pages a run would otherwise load. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef MAP_POPULATE
#define MAP_POPULATE 0
#endif

static unsigned long u32(const unsigned char *at)
{
    return (unsigned long)at[0] | (unsigned long)at[1] << 8 | (unsigned long)at[2] << 16 | (unsigned long)at[3] << 24;
}

/* Appends text at to; gives the end. */
static char *append(char *to, const char *text)
{
    const size_t size = strlen(text);
    memcpy(to, text, size);
    return to + size;
}

/* Appends value in decimal and a CR LF at to; gives the end. */
static char *append_line(char *to, unsigned long value)
{
    char digits[24];
    char *start = digits + sizeof digits;
    do
        *--start = (char)('0' + value % 10);
    while ((value /= 10) != 0);
    memcpy(to, start, (size_t)(digits + sizeof digits - start));
    return append(to + (digits + sizeof digits - start), "\r\n");
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    if (strlen(argv[1]) > 4000)
        return 2;
    char input_name[4096], output_name[4096], temporary_name[4096];
    *append(append(input_name, argv[1]), ".BMP") = '\0';
    *append(append(output_name, argv[1]), ".C") = '\0';
    *append(append(temporary_name, argv[1]), ".floor-new") = '\0';

    static unsigned char bitmap[62 + 8192];
    const int input = open(input_name, O_RDONLY);
    if (input < 0 || read(input, bitmap, sizeof bitmap) < 62 || close(input) != 0)
        return 255;

    const int table_file = open(argv[2], O_RDONLY);
    struct stat table_status;
    if (table_file < 0 || fstat(table_file, &table_status) != 0)
        return 255;
    const size_t table_size = (size_t)table_status.st_size;
    const void *table = mmap(NULL, table_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, table_file, 0);
    if (table == MAP_FAILED)
        return 255;

    char report[4096 + 128];
    char *end = append(append(append(report, "FILE NAME "), input_name), "\r\n");
    end = append_line(append(end, "bcWidth : "), u32(bitmap + 18));
    end = append_line(append(end, "bcHeight : "), u32(bitmap + 22));
    end = append_line(append(end, "bcBitCount : "), u32(bitmap + 28) & 0xffff);
    end = append_line(append(end, "biCompression : "), u32(bitmap + 30));
    (void)!write(1, report, (size_t)(end - report));

    const int output = open(temporary_name, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (output < 0)
        return 255;
    if (write(output, table, table_size) != (ssize_t)table_size || close(output) != 0 ||
        rename(temporary_name, output_name) != 0) {
        unlink(temporary_name);
        return 255;
    }
    return 0;
}

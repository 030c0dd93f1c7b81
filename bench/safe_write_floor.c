/* safe_write_floor BASE TABLE: the least any program can do for bmptable's
 * job done safely, the floor bench/compare holds bmptable to: BASE.BMP read
 * in one read, the report in one write, and the table, whose bytes it does
 * not make but maps from the file TABLE (bmptable's own), written in one
 * write to a new file in the folder, closed and renamed over BASE.C. It
 * checks nothing but the calls it makes. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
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

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    char input_name[4096], output_name[4096], temporary_name[4096];
    snprintf(input_name, sizeof input_name, "%s.BMP", argv[1]);
    snprintf(output_name, sizeof output_name, "%s.C", argv[1]);
    snprintf(temporary_name, sizeof temporary_name, "%s.floor-%ld", argv[1], (long)getpid());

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
    const int report_size = snprintf(report, sizeof report,
                                     "FILE NAME %s\r\nbcWidth : %lu\r\nbcHeight : %lu\r\nbcBitCount : %lu\r\n"
                                     "biCompression : %lu\r\n",
                                     input_name, u32(bitmap + 18), u32(bitmap + 22), u32(bitmap + 28) & 0xffff,
                                     u32(bitmap + 30));
    (void)!write(1, report, (size_t)report_size);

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

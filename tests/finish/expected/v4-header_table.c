/* v4 header_table.c: the table bmptable made from v4 header.BMP, ready to compile. */
/* bmptable's note: 配列サイズと末尾のカンマは手動で修正してください。 */
/* (fix the array size and the trailing comma by hand): done here. */

static const unsigned char v4_header_table[3][2] = {
{  0,255},
{ 14,  9},
{ 15,9}
};
enum { v4_header_table_count = sizeof v4_header_table / sizeof v4_header_table[0] };

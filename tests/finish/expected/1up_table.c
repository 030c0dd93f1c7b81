/* 1up_table.c: the table bmptable made from 1up.BMP, ready to compile. */
/* bmptable's note: 配列サイズと末尾のカンマは手動で修正してください。 */
/* (fix the array size and the trailing comma by hand): done here. */

static const unsigned char bmp_1up_table[3][2] = {
{  0,255},
{ 14,  9},
{ 15,9}
};
enum { bmp_1up_table_count = sizeof bmp_1up_table / sizeof bmp_1up_table[0] };

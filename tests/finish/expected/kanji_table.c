/* 富士_table.c: the table bmptable made from 富士.BMP, ready to compile. */
/* bmptable's note: 配列サイズと末尾のカンマは手動で修正してください。 */
/* (fix the array size and the trailing comma by hand): done here. */

static const unsigned char bmp____table[3][2] = {
{  0,255},
{ 14,  9},
{ 15,9}
};
enum { bmp____table_count = sizeof bmp____table / sizeof bmp____table[0] };

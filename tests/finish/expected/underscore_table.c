/* _x_table.c: the table bmptable made from _x.BMP, ready to compile. */
/* bmptable's note: 配列サイズと末尾のカンマは手動で修正してください。 */
/* (fix the array size and the trailing comma by hand): done here. */

static const unsigned char bmp__x_table[3][2] = {
{  0,255},
{ 14,  9},
{ 15,9}
};
enum { bmp__x_table_count = sizeof bmp__x_table / sizeof bmp__x_table[0] };

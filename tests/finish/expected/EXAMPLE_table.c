/* EXAMPLE_table.c: the table bmptable made from EXAMPLE.BMP, ready to compile. */
/* bmptable's note: 配列サイズと末尾のカンマは手動で修正してください。 */
/* (fix the array size and the trailing comma by hand): done here. */

static const unsigned char EXAMPLE_table[3][2] = {
{  0,255},
{ 14,  9},
{ 15,9}
};
enum { EXAMPLE_table_count = sizeof EXAMPLE_table / sizeof EXAMPLE_table[0] };

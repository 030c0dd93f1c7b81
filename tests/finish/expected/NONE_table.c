/* NONE_table.c: the table bmptable made from NONE.BMP, ready to compile. */
/* bmptable's note: 配列サイズと末尾のカンマは手動で修正してください。 */
/* (fix the array size and the trailing comma by hand): done here. */

/* The bitmap has no pixel of index 0. C has no empty array, so the one row is a placeholder: use the count. */
static const unsigned char NONE_table[1][2] = {
{  0,  0}
};
enum { NONE_table_count = 0 * (sizeof NONE_table / sizeof NONE_table[0]) };

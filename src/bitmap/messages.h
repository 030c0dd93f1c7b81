// bmptable's messages: the Shift-JIS bytes it prints (each line ending in
// "\n", which the console writes as CR LF), the same text in UTF-8, and what
// it says in English. --check quotes them and the web page (through
// web/facts.js) explains them by the same table.
#pragma once

#include <array>
#include <string_view>

struct Message {
    std::string_view shift_jis;
    std::string_view utf8;
    std::string_view meaning;
};

namespace messages {

inline constexpr Message no_file_name{
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xf0\x8e\x77\x92\xe8\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3"
    "\x82\xa2\x81\x42\n",
    "ファイル名を指定してください。", "Give the file name."};
inline constexpr Message cannot_open{
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8a\x4a\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x81\x42\n",
    "ファイルが開けません。", "The file cannot be opened."};
inline constexpr Message cannot_create{
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x81\x42\n",
    "ファイルが作成できません。", "The file cannot be created."};
inline constexpr Message cannot_write{
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81\x42\n",
    "ファイルに書き込めません。", "The file cannot be written."};
inline constexpr Message not_256_square{
    "\x89\xe6\x91\x9c\x83\x54\x83\x43\x83\x59\x82\xaa\x82\x51\x82\x54\x82\x55\x81\x7e"
    "\x82\x51\x82\x54\x82\x55\x82\xb6\x82\xe1\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x49\n",
    "画像サイズが２５６×２５６じゃありません！", "The picture is not 256 x 256!"};
inline constexpr Message not_monochrome{
    "\x83\x82\x83\x6d\x83\x4e\x83\x8d\x82\xb6\x82\xe1\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x49\n",
    "モノクロじゃありません！", "It is not monochrome!"};
inline constexpr Message not_uncompressed{
    "\x96\xb3\x88\xb3\x8f\x6b\x82\xb6\x82\xe1\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x49\n",
    "無圧縮じゃありません！", "It is not uncompressed!"};
inline constexpr Message not_at_62{
    "\x89\xe6\x91\x9c\x83\x66\x81\x5b\x83\x5e\x82\xcc\x83\x49\x83\x74\x83\x5a\x83\x62\x83\x67\x82\xaa"
    "\x82\x55\x82\x51\x82\xb6\x82\xe1\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x49\n",
    "画像データのオフセットが６２じゃありません！", "The offset of the picture data is not 62!"};
// The table's head, followed by a blank line.
inline constexpr Message fix_by_hand{
    "\x94\x7a\x97\xf1\x83\x54\x83\x43\x83\x59\x82\xc6\x96\x96\x94\xf6\x82\xcc\x83\x4a\x83\x93\x83\x7d"
    "\x82\xcd\x8e\xe8\x93\xae\x82\xc5\x8f\x43\x90\xb3\x82\xb5\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42\n\n",
    "配列サイズと末尾のカンマは手動で修正してください。", "Correct the array size and the last comma by hand."};
inline constexpr Message end_of_input{"EOF\x82\xc5\x82\xb7\x81\x49\n", "EOFです！", "End of file!"};
inline constexpr Message cannot_read{
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xaa\x93\xc7\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81\x42\n",
    "ファイルが読めません。", "The file cannot be read."};

// Every message, for the page's table and its test.
inline constexpr std::array all = {no_file_name,   cannot_open,    cannot_create,    cannot_write,
                                   not_256_square, not_monochrome, not_uncompressed, not_at_62,
                                   fix_by_hand,    end_of_input,   cannot_read};

} // namespace messages

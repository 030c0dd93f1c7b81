// The finishing of a table: a BASE.C as bmptable writes it (table/format.h)
// read back, and written as a C file that compiles as it is (C89 and later):
//
//   /* BASE_table.c: the table bmptable made from BASE.BMP, ready to compile. */
//   /* bmptable's note: ... */  and what became of it
//
//   static const unsigned char NAME[COUNT][2] = {
//   {  0,255},                    the entries, in the same order, UTF-8, LF
//   {255,0}                       the last without its comma
//   };
//   enum { NAME_count = sizeof NAME / sizeof NAME[0] };
//
// A table without entries gets one row of placeholder, C having no empty
// arrays, and a count of 0. With a header, the array is defined for the
// whole program and the header declares it with its count.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace finish {

// A table as bmptable wrote it: the base name of its head and its entry
// lines, without their line ends, each a view into the bytes read.
struct Table {
    std::string base;
    std::vector<std::string_view> entries;
};

enum class Problem {
    none,
    empty,
    no_note,
    no_head,
    bad_entry,
    incomplete,
    after_end,
};

// The problem in English, as a phrase that follows the file's name and, for
// a line, "line N: "; cannot fail.
const char* problem_text(Problem problem);

// Reads bytes as bmptable's table into table. Fails with the problem, and
// line set to the number of the line it is in.
Problem read_table(std::string_view bytes, Table& table, std::size_t& line);

// Why name is no C identifier, as a phrase, or null when it is one; a name
// beginning with "_", which C keeps for itself, or a keyword, is none.
const char* identifier_problem(std::string_view name);

// A C identifier made from name: every character that may not be in one
// becomes "_" (one for each character of UTF-8), and one that would begin
// with a digit or "_" gets "bmp_" before it. Cannot fail.
std::string identifier_for(std::string_view name);

// What goes into the files, beside the table: the array's name (a C
// identifier), the file's own name for its first line, and the name of its
// header, empty for none.
struct Names {
    std::string array;
    std::string file;
    std::string header;
};

// The bytes of the compile-ready file; cannot fail.
std::string compile_ready(const Table& table, const Names& names);

// The bytes of the header that declares the array and its count; cannot
// fail.
std::string header(const Table& table, const Names& names);

} // namespace finish

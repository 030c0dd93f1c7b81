#!/bin/sh
# The build integration as a user has it: the build in BUILD installed into
# a scratch prefix, then a CMake project (find_package(bmptable) and
# bmptable_add_table()) and a Make project (the manual page's pattern rule,
# taken from the page) made from a PNG drawn by ImageMagick, and run. Each is
# built twice, the second build doing nothing, and again after the picture
# (and, for CMake, the options) change.
#   sh projects_test.sh SOURCE BUILD
# Skipped (status 77) without ImageMagick, make or a C compiler.
set -eu
source=$1
build=$2
for tool in convert:imagemagick make:make cc:gcc; do
  if ! command -v "${tool%%:*}" > /dev/null 2>&1; then
    echo "skipped: ${tool%%:*} is missing (Debian: ${tool#*:})"
    exit 77
  fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cmake --install "$build" --prefix "$scratch/prefix" > /dev/null
PATH=$scratch/prefix/bin:$PATH
export PATH

# draw PNG W H X1 Y1 X2 Y2: a W x H white picture with a black rectangle.
draw() { convert -size "$2x$3" xc:white -fill black -draw "rectangle $4,$5 $6,$7" "PNG24:$1"; }

# The program of both projects prints the count, the first entry and the last.
main_c='#include <stdio.h>
#include "dot_table.h"
int main(void)
{
    printf("%d %d,%d %d,%d\n", (int)dot_table_count, dot_table[0][0], dot_table[0][1],
           dot_table[dot_table_count - 1][0], dot_table[dot_table_count - 1][1]);
    return 0;
}'
# expect PROGRAM TEXT: the program prints TEXT.
expect() { out=$("$1"); [ "$out" = "$2" ] || fail "$1 printed '$out', not '$2'"; }

# The picture is placed unscaled at the top-left of the square, so the table
# holds the rectangle's pixels, y counting from the top, the bottom row first.
# A 10 x 5 rectangle, then one of 3 x 4 in another place.
first='50 2,7 11,3'
second='12 20,9 22,6'

# --- CMake ---
project=$scratch/cmake-project
mkdir -p "$project/art"
draw "$project/art/dot.png" 64 40 2 3 11 7
printf '%s\n' "$main_c" > "$project/main.c"
cat > "$project/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(game C)
find_package(bmptable 1.0 REQUIRED)
add_executable(game main.c)
set(DOT_OPTIONS "" CACHE STRING "bmptable-prepare's options for the dot")
bmptable_add_table(game PICTURE art/dot.png OPTIONS ${DOT_OPTIONS})
target_compile_options(game PRIVATE -std=c89 -pedantic-errors -Wall -Werror)
CMAKE
cmake -S "$project" -B "$project/build" -DCMAKE_PREFIX_PATH="$scratch/prefix" > "$scratch/log" 2>&1 ||
  { cat "$scratch/log"; fail "configuring the CMake project"; }
# cmake_build: builds; says whether the table was made, in $made.
cmake_build() {
  cmake --build "$project/build" > "$scratch/log" 2>&1 || { cat "$scratch/log"; fail "building the CMake project"; }
  if grep -q 'Making the table' "$scratch/log"; then made=yes; else made=no; fi
}
cmake_build
[ $made = yes ] || fail "the first CMake build made no table"
expect "$project/build/game" "$first"
touch "$scratch/built"
sleep 1
cmake_build
[ $made = no ] || fail "the second CMake build made the table again"
[ -z "$(find "$project/build" -newer "$scratch/built" -name 'game' -o -newer "$scratch/built" -name '*_table.*')" ] ||
  fail "the second CMake build rewrote the program or the table"
draw "$project/art/dot.png" 64 40 20 6 22 9
cmake_build
[ $made = yes ] || fail "a changed picture did not make the table again"
expect "$project/build/game" "$second"
# Inverted, the ink is the rest of the 64 x 40 picture: its first pixel is
# the bottom-left one.
cmake -S "$project" -B "$project/build" -DDOT_OPTIONS=--invert > "$scratch/log" 2>&1 || { cat "$scratch/log"; fail "reconfiguring"; }
cmake_build
[ $made = yes ] || fail "changed options did not make the table again"
expect "$project/build/game" "2548 0,39 63,0"
cmake_build
[ $made = no ] || fail "a build after the options' change made the table again"

# --- Make, with the manual page's rule ---
project=$scratch/make-project
mkdir -p "$project"
draw "$project/dot.png" 64 40 2 3 11 7
printf '%s\n' "$main_c" > "$project/main.c"
sed -n '/^%_table.c %_table.h: %.png$/,/^\.EE$/p' "$source/man/bmptable-finish.1.in" | sed -e '$d' -e 's/\\-/-/g' \
  -e 's/fuji/dot/g' > "$project/Makefile"
grep -q '^	bmptable-finish' "$project/Makefile" || fail "no pattern rule found in the manual page"
printf 'CFLAGS = -std=c89 -pedantic-errors -Wall -Werror\n' >> "$project/Makefile"
make -C "$project" game > "$scratch/log" 2>&1 || { cat "$scratch/log"; fail "making the Make project"; }
expect "$project/game" "$first"
make -q -C "$project" game || fail "the Make project is not up to date after its build"
sleep 1
draw "$project/dot.png" 64 40 20 6 22 9
make -q -C "$project" game && fail "a changed picture left the Make project up to date"
make -C "$project" game > "$scratch/log" 2>&1 || { cat "$scratch/log"; fail "making the Make project again"; }
expect "$project/game" "$second"
make -q -C "$project" game || fail "the Make project is not up to date after its second build"
echo "both projects built, rebuilt and ran"

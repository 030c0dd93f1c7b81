#!/bin/sh
# Holds the figures the documents give for the bundled example to the
# program built here: every count of FUJI.BMP's points in README.md, and the
# count the manual page's example prints, is the number of entries bmptable
# writes for it.
#   document_figures_test.sh PROGRAM SOURCE
program=$1
source=$2
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
cp "$source/examples/FUJI.BMP" "$scratch/" || exit 1
(cd "$scratch" && "$program" FUJI >/dev/null) || { echo "bmptable FUJI failed"; exit 1; }
entries=$(grep -c '^{' "$scratch/FUJI.C")
failed=0

# The README's counts, with or without a thousands comma: the points
# plotted, the entries, the pixels of ink and the page's selected pixels.
claims=$(grep -oE '[0-9][0-9,]* (points|selected pixels|pixels of ink|<code>\{x,y\}</code> entries)' "$source/README.md")
if [ -z "$claims" ]; then
  echo "README.md: no count of the example's points found"
  failed=1
fi
while IFS= read -r claim; do
  [ -n "$claim" ] || continue
  count=$(printf '%s\n' "$claim" | sed 's/ .*//; s/,//g')
  if [ "$count" != "$entries" ]; then
    echo "README.md says \"$claim\"; bmptable writes $entries entries for examples/FUJI.BMP"
    failed=1
  fi
done <<END
$claims
END

# The manual page's EXAMPLES: the line after grep -c is its output.
count=$(sed -n '/^\$ grep .*-c .*FUJI\.C$/{n;p;}' "$source/man/bmptable.1.in")
if [ "$count" != "$entries" ]; then
  echo "man/bmptable.1.in shows \"$count\" as the count of FUJI.C's entries; bmptable writes $entries"
  failed=1
fi
exit $failed

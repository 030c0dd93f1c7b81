#!/usr/bin/env bash
# Sources bmptable-prepare's bash completion and checks what it offers in a
# scratch folder of pictures, bitmaps and other files.
#
#   bash tests/prepare_completion_test.sh COMPLETION_FILE
set -euo pipefail
completion=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

mkdir -p art "my pics"
touch drawing.png Photo.JPG logo.gif old.bmp FUJI.BMP sprite.pbm notes.txt FUJI.C art/sun.png "my pics/a b.jpeg"
ln -s nowhere.png dangling.png

# shellcheck source=/dev/null
source "$completion"
compopt() { :; }
failures=0

# expect WORD... -- OFFER...: completing the last WORD after
# bmptable-prepare and the words before it offers exactly OFFER..., in any
# order; otherwise it says what was offered and counts one failure.
expect() {
  COMP_WORDS=(bmptable-prepare)
  while [ "$1" != -- ]; do COMP_WORDS+=("$1"); shift; done
  shift
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _bmptable_prepare
  local offered expected
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
  expected=$(printf '%s\n' "$@" | sort)
  if [ "$offered" != "$expected" ]; then
    printf 'bmptable-prepare %s<TAB> offers:\n%s\ninstead of:\n%s\n' "${COMP_WORDS[*]:1}" "$offered" "$expected"
    failures=$((failures + 1))
  fi
}

# PICTURE: the pictures it reads, in any case, and folders.
expect "" -- drawing.png Photo.JPG logo.gif old.bmp FUJI.BMP sprite.pbm art "my pics"
expect --invert "" -- drawing.png Photo.JPG logo.gif old.bmp FUJI.BMP sprite.pbm art "my pics"
expect --threshold 40 a -- art
expect --frame 2 --trim "" -- drawing.png Photo.JPG logo.gif old.bmp FUJI.BMP sprite.pbm art "my pics"
expect --frames logo.gif "" -- FUJI art "my pics"
expect art/ -- art/sun.png
expect "my pics/" -- "my pics/a b.jpeg"
# BASE: base names of the bitmaps bmptable reads, and folders.
expect drawing.png "" -- FUJI art "my pics"
expect drawing.png F -- FUJI
# Nothing after BASE, nor as an option's value.
expect drawing.png FUJI "" --
expect --threshold "" --
expect --at "" --
expect --frame "" --
# Options, and bitmaps for --check.
expect --th -- --threshold=
expect --fr -- --frame= --frames
expect --o -- --opaque
expect --tr -- --trim
expect --c -- --center --check=
expect --check "" -- old.bmp FUJI.BMP art "my pics"
expect --st -- --stretch --stretch-width --stretch-height
expect --di -- --dither --dither=
# The transforms' values, given after = as bash splits them or as a word of
# their own (but --dither's METHOD, which only follows =).
expect --dither = "" -- floyd-steinberg atkinson bayer
expect --dither = a -- atkinson
expect --rotate "" -- 90 180 270
expect --rotate = 1 -- 180
expect --flip "" -- h v hv
expect --background = "" -- white black
expect --check = "" -- old.bmp FUJI.BMP art "my pics"
expect --threshold = "" --
# Their values are not operands: the next word is still PICTURE, then BASE.
expect --rotate 90 --flip = h --dither = bayer --threshold = 40 "" -- drawing.png Photo.JPG logo.gif old.bmp FUJI.BMP sprite.pbm art "my pics"
expect --dither drawing.png F -- FUJI

registration=$(complete -p bmptable-prepare)
[[ $registration == *"-o filenames"*"-F _bmptable_prepare bmptable-prepare" ]] || {
  echo "registered as: $registration"
  failures=$((failures + 1))
}

[ "$failures" -eq 0 ]

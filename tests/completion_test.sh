#!/usr/bin/env bash
# Sources the bash completion and checks what it offers in a scratch folder
# of bitmaps and other files.
#
#   bash tests/completion_test.sh COMPLETION_FILE
set -euo pipefail
completion=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

mkdir -p art/deep "my pics" x.BMP
touch FUJI.BMP LOGO.BMP lower.bmp FUJI.C notes.txt art/SUN.BMP art/deep/A.BMP "my pics/B C.BMP"
ln -s FUJI.BMP LINK.BMP
ln -s nowhere.BMP DANGLING.BMP

# shellcheck source=/dev/null
source "$completion"
failures=0

# expect WORD_NUMBER WORD OFFER...: the completion of word WORD_NUMBER,
# WORD, offers exactly OFFER... in any order; otherwise it says what was
# offered and counts one failure.
expect() {
  local number=$1 word=$2
  shift 2
  COMP_WORDS=(bmptable)
  while [ ${#COMP_WORDS[@]} -lt "$number" ]; do COMP_WORDS+=(FUJI); done
  COMP_WORDS+=("$word")
  COMP_CWORD=$number
  _bmptable
  local offered expected
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
  expected=$(printf '%s\n' "$@" | sort)
  if [ "$offered" != "$expected" ]; then
    printf 'bmptable %q<TAB> offers:\n%s\ninstead of:\n%s\n' "$word" "$offered" "$expected"
    failures=$((failures + 1))
  fi
}

# Base names of bitmaps (a link to one included), folders, and nothing else:
# no .bmp in lower case, no other file, no folder named as a bitmap offered
# as a bitmap, no link to nothing.
expect 1 "" FUJI LOGO LINK art "my pics" x.BMP
expect 1 F FUJI
expect 1 art/ art/SUN art/deep
expect 1 art/deep/ art/deep/A
expect 1 "my pics/" "my pics/B C"
expect 1 nothing-here
# Only the first argument is a base name.
expect 2 ""

# Registered for bmptable, with readline quoting names and ending folders in
# a slash.
registration=$(complete -p bmptable)
[[ $registration == *"-o filenames"*"-F _bmptable bmptable" ]] || {
  echo "registered as: $registration"
  failures=$((failures + 1))
}

[ "$failures" -eq 0 ]

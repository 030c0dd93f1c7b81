#!/usr/bin/env bash
# Sources bmptable-finish's bash completion and checks what it offers in a
# scratch folder of tables and other files.
#
#   bash tests/finish_completion_test.sh COMPLETION_FILE
set -euo pipefail
completion=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

mkdir -p art
touch FUJI.C FUJI.BMP SUN.C fuji_table.c notes.txt art/MOON.C

# shellcheck source=/dev/null
source "$completion"
compopt() { :; }
failures=0

# expect WORD... -- OFFER...: completing the last WORD after bmptable-finish
# and the words before it offers exactly OFFER..., in any order; otherwise
# it says what was offered and counts one failure.
expect() {
  COMP_WORDS=(bmptable-finish)
  while [ "$1" != -- ]; do COMP_WORDS+=("$1"); shift; done
  shift
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  _bmptable_finish
  local offered expected
  offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
  expected=$(printf '%s\n' "$@" | sort)
  if [ "$offered" != "$expected" ]; then
    printf 'bmptable-finish %s<TAB> offers:\n%s\ninstead of:\n%s\n' "${COMP_WORDS[*]:1}" "$offered" "$expected"
    failures=$((failures + 1))
  fi
}

# TABLE: the tables bmptable writes, and folders.
expect "" -- FUJI.C SUN.C art
expect art/ -- art/MOON.C
expect --header out.h "" -- FUJI.C SUN.C art
# OUTPUT and the header: any file.
expect FUJI.C f -- fuji_table.c
expect --header "" -- FUJI.C FUJI.BMP SUN.C fuji_table.c notes.txt art
# Nothing after OUTPUT, nor as a name.
expect FUJI.C out.c "" --
expect --name "" --
expect --n -- --name=
expect - -- --name= --header= --quiet --help --version

registration=$(complete -p bmptable-finish)
[[ $registration == *"-o filenames"*"-F _bmptable_finish bmptable-finish" ]] || {
  echo "registered as: $registration"
  failures=$((failures + 1))
}

[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# bmptable.exe under Wine, started with standard input and output closed on
# the Unix side, as `bmptable PIC <&- >&-` in a shell: the run writes the
# table a plain run writes and ends 0, or, on a compressed bitmap, ends 255
# and leaves nothing; no other file is left either way.
#
#   bash tests/windows/closed_handles.sh WINE BMPTABLE_EXE BITMAP
set -euo pipefail
wine=$1
program=$(realpath "$2")
bitmap=$(realpath "$3")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
failures=0

# fail WHAT: says what went wrong and counts one failure.
fail() {
  echo "FAILED: $1" >&2
  failures=$((failures + 1))
}

cp "$bitmap" PIC.BMP
"$wine" "$program" PIC > /dev/null || fail "a plain run"
mv PIC.C expected.C

# The compressed bitmap: biCompression, at byte 30, set to 1.
{ head -c 30 PIC.BMP; printf '\001'; tail -c +32 PIC.BMP; } > SHUT.BMP

for closing in '<&- >&-' '<&- >&- 2>&-'; do
  status=0
  eval '"$wine" "$program" PIC '"$closing" || status=$?
  [ "$status" = 0 ] || fail "$closing: status $status"
  cmp -s PIC.C expected.C || fail "$closing: PIC.C is not the table of a plain run"
  rm -f PIC.C
  status=0
  eval '"$wine" "$program" SHUT '"$closing" || status=$?
  [ "$status" = 255 ] || fail "$closing, a compressed bitmap: status $status"
  left=$(ls -A | tr '\n' ' ')
  [ "$left" = "PIC.BMP SHUT.BMP expected.C " ] || fail "$closing: the folder holds $left"
done

[ "$failures" = 0 ] || exit 1
echo "every run under Wine with closed standard handles wrote its table whole or left nothing"

#!/usr/bin/env bash
# Ctrl+C while ldrmux.exe copies a new image over a file with two hard links (the in-place update):
# the program ends as Ctrl+C ends it, but only once the copy is done, so both names hold the
# complete new image, never its first part over the old one's rest. Wine turns SIGINT to the
# program into the console's Ctrl+C event. The signal comes as soon as the first bytes of the copy
# have reached the second name, while the rest of the 256 MiB is still to come.
#   tests/windows/check-console-interrupt.sh DIR   (DIR holds ldrmux.exe and qv_mod.dll, as installed)
# Runs in the caller's Wine prefix (WINEPREFIX).
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
ldrmux=$(cd "$1" && pwd)/ldrmux.exe
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

head -c 100 /dev/zero >ddr.bin
truncate -s 256M big.bin
wine "$ldrmux" pack --chip QV7085 --loader_ver 1.32 --entry_471 ddr.bin --entry_loader big.bin --output old.img >/dev/null
cp old.img expected.img
wine "$ldrmux" change_ver --loader expected.img --loader_ver 2.5 >/dev/null  # one link: replaced whole
cp old.img loader.img
ln loader.img second.img

version_of() { od -A n -t x1 -j 6 -N 2 "$1"; }
old_version=$(version_of old.img)
wine "$ldrmux" change_ver --loader loader.img --loader_ver 2.5 >out.txt 2>&1 &
pid=$!
while [ "$(version_of second.img)" = "$old_version" ] && kill -0 "$pid" 2>/dev/null; do :; done
kill -INT "$pid"
wait "$pid"
status=$?

failures=0
check() {  # check NAME CONDITION...
  local name=$1
  shift
  if "$@"; then echo "ok    $name"; else echo "FAIL  $name"; failures=$((failures + 1)); fi
}
check "the copy was under way when Ctrl+C came" test "$(version_of second.img)" != "$old_version"
check "ended by Ctrl+C (status $status), without its ok. line" \
  bash -c '[ "$0" -ne 0 ] && ! grep -q "ok\." out.txt' "$status"
check "the first name holds the complete new image" cmp -s loader.img expected.img
check "the second name holds the complete new image" cmp -s second.img expected.img
check "no temporary file is left" test "$(ls -A | sort | tr '\n' ' ')" = \
  "big.bin ddr.bin expected.img loader.img old.img out.txt second.img "
[ "$failures" -eq 0 ]

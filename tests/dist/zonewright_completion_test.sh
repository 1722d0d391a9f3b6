#!/usr/bin/env bash
# zonewright's bash completion: its option table against the options `zonewright --help` prints
# and the man page lists, and what it offers on a table of command lines (partition names from
# the parameter file's own dump).
#   zonewright_completion_test.sh ZONEWRIGHT COMPLETION_SCRIPT MAN_PAGE_SOURCE [BASH_COMPLETION_LIBRARY]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
script=$(realpath "$2")
man_source=$(realpath "$3")
library=${4:-/usr/share/bash-completion/bash_completion}
# shellcheck source=/dev/null
source "$library" || exit 1
# shellcheck source=/dev/null
source "$script" || exit 1
unset DISPLAY WAYLAND_DISPLAY
export LC_ALL=C
fail=0

sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u | xargs; }
from_help=$("$program" --help | sed -n 's/^  \(--[a-z0-9-]*\).*/\1/p' | sorted)
from_table=$(_zonewright_options | tr ' ' '\n' | cut -d: -f1 | sorted)
from_man=$(sed -n 's/^\*\(--[a-z0-9-]*\)\*.*/\1/p' "$man_source" | sorted)
for pair in "completion:$from_table" "man page:$from_man"; do
  if [[ ${pair#*:} == "$from_help" ]]; then
    echo "ok:   the options of the ${pair%%:*}"
  else
    echo "FAIL: the options of the ${pair%%:*}: ${pair#*:}"
    echo "      --help: $from_help"
    fail=1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir bin
ln -s "$program" bin/zonewright
PATH=$work/bin:$PATH
printf 'CMDLINE:mtdparts=qv-emmc:0x800@0x800(uboot),0x800@0x1000(misc),-@0x1800(userdata)\n' >board.txt
touch layout.txt
all_files="bin board.txt layout.txt"

completed=zonewright
# shellcheck source=bash_completion_check.sh
source "$here/bash_completion_check.sh"

check "zonewright --d" "--device-size --dump"
check "zonewright --no" "--no-act"
check "zonewright " "$all_files"
check "zonewright --check board.txt " "$all_files"
check "zonewright --export " "blkdevparts dts sfdisk uboot-gpt"
check "zonewright --check board.txt --export=s" "sfdisk"
check "zonewright --apply " "- $all_files"
check "zonewright --device-size " ""
check "zonewright --edit " "$all_files"
check "zonewright --edit board.txt " "delete flags hide insert-after insert-before rename resize show"
check "zonewright --edit board.txt re" "rename resize"
check "zonewright --edit board.txt resize " "misc mtd0 mtd1 mtd2 uboot userdata:grow"
check "zonewright --edit board.txt resize misc " ""
check "zonewright --edit board.txt resize misc 8M " "delete flags hide insert-after insert-before rename resize show"
check "zonewright --edit board.txt --no-act insert-after u" "uboot userdata:grow"
check "zonewright --edit board.txt insert-after misc new " ""
check "zonewright --edit board.txt flags uboot r" "ro ro,lk ro,lk,slc ro,slc"
check "zonewright --edit board.txt delete misc hide " "misc mtd0 mtd1 mtd2 uboot userdata:grow"
exit $fail

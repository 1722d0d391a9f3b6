#!/usr/bin/env bash
# Renders each man page with groff and man, warnings on; any warning fails (both exit 0 on them).
# Each page needs a NAME line that mandb can index, which is what apropos and whatis search.
#   check_man_pages.sh PAGE...
set -uo pipefail
fail=0
for page in "$@"; do
  warnings=$({ groff -ww -z -man "$page"; man --warnings -E UTF-8 -l "$page" >/dev/null; } 2>&1)
  if [[ -n $warnings ]]; then
    echo "FAIL: $page"
    echo "$warnings"
    fail=1
  elif [[ ! -s $page ]]; then
    echo "FAIL: $page is empty or missing"
    fail=1
  elif ! whatis_entry=$(lexgrog "$page"); then
    echo "FAIL: $page has no NAME line for apropos: $whatis_entry"
    fail=1
  else
    echo "ok:   $whatis_entry"
  fi
done
exit $fail

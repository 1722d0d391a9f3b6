#!/usr/bin/env bash
# Renders each man page with groff and man, warnings on; any warning fails (both exit 0 on them).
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
  else
    echo "ok:   $page"
  fi
done
exit $fail

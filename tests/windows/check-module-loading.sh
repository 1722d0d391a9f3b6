#!/usr/bin/env bash
# Runs ldrmux.exe under Wine with its cipher module missing, broken or incomplete, and checks that
# each run ends with status 1 and one line on standard error that names the module's path beside
# the program and the reason, never with the loader's bare exit status; a qv_mod.dll in the working
# directory is never taken instead.
#   tests/windows/check-module-loading.sh DIR   (DIR holds ldrmux.exe and qv_mod.dll, as installed)
# Runs in the caller's Wine prefix (WINEPREFIX); needs MinGW-w64's gcc for the incomplete module.
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
dist=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/program" "$work/cwd"
cp "$dist/ldrmux.exe" "$work/program/"
# A working module where a search of the working directory would find it.
cp "$dist/qv_mod.dll" "$work/cwd/"
module_path=$(winepath -w "$work/program/qv_mod.dll" 2>/dev/null)

failures=0
# expect NAME REASON_PATTERN: ldrmux.exe, as the program folder now holds it, fails to start with
# the module's path and a reason matching REASON_PATTERN (an extended regular expression).
expect() {
  local name=$1 reason=$2 status stderr stdout
  stdout=$(cd "$work/cwd" && wine "$work/program/ldrmux.exe" --version 2>"$work/stderr")
  status=$?
  stderr=$(cat "$work/stderr")
  local prefix="ldrmux: error: cannot load the cipher module qv_mod.dll beside ldrmux.exe ($module_path): "
  if [ $status -eq 1 ] && [ -z "$stdout" ] && [ "${stderr#"$prefix"}" != "$stderr" ] &&
     [[ ${stderr#"$prefix"} =~ ^($reason)$ ]]; then
    echo "ok    $name"
  else
    echo "FAIL  $name: status $status, standard output '$stdout', standard error:"
    echo "$stderr" | sed 's/^/    /'
    echo "  expected status 1 and: $prefix$reason"
    failures=$((failures + 1))
  fi
}

expect "module missing" ".+"
echo "not a module" >"$work/program/qv_mod.dll"
expect "module that is no DLL" ".+"
# A DLL that loads but has none of the module's functions.
echo 'int unrelated(void) { return 0; }' >"$work/unrelated.c"
x86_64-w64-mingw32-gcc -shared -o "$work/program/qv_mod.dll" "$work/unrelated.c"
expect "module without its functions" "it has no function crc32"

if [ $failures -gt 0 ]; then
  echo "$failures of 3 module loading checks failed"
  exit 1
fi
echo "all 3 module loading checks passed"

#!/usr/bin/env bash
# Reads the Windows resources back from built programs and DLLs and checks them: the version
# resource (product, version, description, file name, copyright) of every file, and the manifest of
# every program (asInvoker, Windows 10 and 11, long paths, UTF-8 code page, and exactly when --window
# is given the common controls 6 and per-monitor DPI awareness v2); a DLL carries no manifest.
#   tests/windows/check-resources.sh [--window] FILE...
# The expected texts come from where the build takes them: the project's version in CMakeLists.txt,
# the product name and copyright holder in dist/copyright. Needs MinGW-w64's windres and xmllint.
set -uo pipefail
window=0
if [ "${1:-}" = --window ]; then window=1; shift; fi
[ $# -gt 0 ] || { echo "usage: $0 [--window] FILE..." >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

version=$(sed -nE 's/^project\([A-Za-z_]+ VERSION ([0-9.]+).*/\1/p' "$source_dir/CMakeLists.txt")
product=$(sed -n 's/^Upstream-Name: //p' "$source_dir/dist/copyright")
copyright="Copyright $(sed -n 's/^Copyright: //p' "$source_dir/dist/copyright" | head -1)"
# The version as the four numbers of the resource: 1.32 -> "1, 32, 0, 0" (as windres prints them).
IFS=. read -ra parts <<<"$version.0.0.0"
numbers="${parts[0]}, ${parts[1]}, ${parts[2]}, ${parts[3]}"

failures=0
fail() { echo "  $1"; failures=$((failures + 1)); }

# expect_line DUMP LINE: the resource dump holds LINE (leading blanks aside).
expect_line() {
  grep -qxF -- "$2" <(sed 's/^ *//' <<<"$1") || fail "no line '$2'"
}

# The manifest (type 24, RT_MANIFEST) as text, from its string lines in the dump; empty when none.
manifest_of() {
  sed -n '/^1 24 /,/^END/p' <<<"$1" | sed -n 's/^  "\(.*\)"$/\1/p' | sed 's/\\n$//; s/""/"/g'
}

# has MANIFEST XPATH: the manifest has an element matching XPATH (a condition on it included).
has() {
  [ "$(xmllint --xpath "count($2)" - <<<"$1" 2>/dev/null)" != 0 ]
}

# A settings element of the manifest, by name and namespace, with TEXT as its text.
setting() {
  echo "//*[local-name()='$1' and namespace-uri()='$2' and normalize-space(.)='$3']"
}

check_manifest() {
  local manifest=$1
  if [ -z "$manifest" ]; then fail "no manifest"; return; fi
  xmllint --noout - <<<"$manifest" 2>/dev/null || { fail "the manifest is no well-formed XML"; return; }
  has "$manifest" "//*[local-name()='requestedExecutionLevel' and @level='asInvoker']" ||
    fail "the manifest does not run the program asInvoker"
  has "$manifest" "//*[local-name()='supportedOS' and @Id='{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}']" ||
    fail "the manifest does not name Windows 10 and 11 as supported"
  has "$manifest" "$(setting longPathAware http://schemas.microsoft.com/SMI/2016/WindowsSettings true)" ||
    fail "the manifest is not long-path aware"
  has "$manifest" "$(setting activeCodePage http://schemas.microsoft.com/SMI/2019/WindowsSettings UTF-8)" ||
    fail "the manifest does not make UTF-8 the code page"
  local controls="//*[local-name()='dependentAssembly']/*[local-name()='assemblyIdentity' and"
  controls+=" @name='Microsoft.Windows.Common-Controls' and @version='6.0.0.0' and @publicKeyToken='6595b64144ccf1df']"
  local dpi_aware dpi_awareness
  dpi_aware=$(setting dpiAware http://schemas.microsoft.com/SMI/2005/WindowsSettings true/pm)
  dpi_awareness=$(setting dpiAwareness http://schemas.microsoft.com/SMI/2016/WindowsSettings PerMonitorV2)
  if [ $window -eq 1 ]; then
    has "$manifest" "$controls" || fail "the manifest does not ask for the common controls 6"
    # dpiAwareness for Windows 10 1607 and later, dpiAware (per monitor) for the systems before.
    has "$manifest" "$dpi_awareness" || fail "the manifest does not declare per-monitor DPI awareness v2"
    has "$manifest" "$dpi_aware" || fail "the manifest does not declare per-monitor DPI awareness for older systems"
  else
    has "$manifest" "//*[local-name()='dependency']" && fail "the manifest has a dependency it was not given"
    has "$manifest" "//*[local-name()='dpiAwareness']" && fail "a program without a window declares DPI awareness"
  fi
}

for file in "$@"; do
  echo "checking $file"
  name=$(basename "$file")
  if ! dump=$(x86_64-w64-mingw32-windres -i "$file" -O rc 2>&1); then
    fail "no resources could be read: $dump"
    continue
  fi
  expect_line "$dump" "FILEVERSION $numbers"
  expect_line "$dump" "PRODUCTVERSION $numbers"
  expect_line "$dump" "VALUE \"ProductName\", \"$product\""
  expect_line "$dump" "VALUE \"ProductVersion\", \"$version\""
  expect_line "$dump" "VALUE \"FileVersion\", \"$version\""
  expect_line "$dump" "VALUE \"OriginalFilename\", \"$name\""
  expect_line "$dump" "VALUE \"InternalName\", \"${name%.*}\""
  expect_line "$dump" "VALUE \"LegalCopyright\", \"$copyright\""
  grep -qE '^ *VALUE "FileDescription", "[^"]+"$' <<<"$dump" || fail "no FileDescription"
  case $name in
    *.exe)
      expect_line "$dump" "FILETYPE 0x1"
      check_manifest "$(manifest_of "$dump")" ;;
    *.dll)
      expect_line "$dump" "FILETYPE 0x2"
      [ -z "$(manifest_of "$dump")" ] || fail "a DLL with a manifest" ;;
    *) fail "neither a program nor a DLL" ;;
  esac
done

if [ $failures -gt 0 ]; then
  echo "$failures resource checks failed"
  exit 1
fi
echo "the resources of $# files are as built"

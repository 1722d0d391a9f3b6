#!/usr/bin/env bash
# The libraries a program was linked with statically, read from the linker's map: every archive
# that gave a member to the link, as the Debian package that holds it (or, for an archive of no
# package, such as a wxWidgets built here for Windows, as its file name). The program's own
# archives, named relative to the build directory, are left out.
#   scripts/static-libraries.sh MAP                       lists them
#   scripts/static-libraries.sh --check MAP LABEL NOTICES  fails unless the line "built in: LABEL:"
#                                                          of NOTICES names exactly those
set -euo pipefail
check=0
if [[ ${1:-} == --check ]]; then check=1; shift; fi
map=$1

libraries() {
  local archives owned archive
  mapfile -t archives < <(sed -n '/^Archive member included/,/^Discarded input sections/p' "$map" |
    grep -oE '^/[^ (]+\.a\(' | tr -d '(' | sort -u | xargs -r realpath | sort -u)
  [[ ${#archives[@]} -gt 0 ]] || return 0
  owned=$(dpkg -S "${archives[@]}" 2>/dev/null || true)  # "package: path" lines
  for archive in "${archives[@]}"; do
    grep -m1 -F ": $archive" <<<"$owned" | sed 's/:.*//' | grep . || basename "$archive"
  done | sort -u
}

if [[ $check -eq 0 ]]; then
  libraries
  exit 0
fi
label=$2 notices=$3
found=$(libraries | tr '\n' ' ' | sed 's/ $//')
listed=$(sed -n "s|^ *built in: $label: *||p" "$notices" | tr ' ' '\n' | sort -u | tr '\n' ' ' | sed 's/ $//')
if [[ $found != "$listed" ]]; then
  echo "the libraries built into $label changed: the link took [$found], $(basename "$notices") names [$listed]." >&2
  echo "Name each library and its licence text in $notices and correct its line \"built in: $label:\"." >&2
  exit 1
fi

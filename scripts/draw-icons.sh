#!/usr/bin/env bash
# Draws zonewright's own pictures into zonewright/resources/icon with ImageMagick:
#   main.ico  a storage bar cut into coloured partitions (window icon, 16/32/48 pixels)
#   show.png  an open eye (toolbar: show a hidden partition)
#   hide.png  the same eye struck through (toolbar: hide a partition)
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/zonewright/resources/icon"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A 64x64 master of the window icon, scaled down into the three sizes of the .ico file.
convert -size 64x64 xc:none \
  -fill '#2f3b4c' -draw 'roundrectangle 2,14 61,49 8,8' \
  -fill '#e8a33d' -draw 'rectangle 7,19 19,44' \
  -fill '#4fa3d9' -draw 'rectangle 23,19 35,44' \
  -fill '#7bc46a' -draw 'rectangle 39,19 56,44' \
  -fill '#ffffff' -draw 'rectangle 21,10 21,53' -draw 'rectangle 37,10 37,53' \
  "$work/main.png"
for s in 16 32 48; do convert "$work/main.png" -resize ${s}x${s} "$work/main-$s.png"; done
convert "$work/main-16.png" "$work/main-32.png" "$work/main-48.png" "$out/main.ico"

# The eye: an almond outline with an iris, drawn at 32x32.
eye=(-fill '#ffffff' -stroke '#2f3b4c' -strokewidth 2
     -draw 'bezier 3,16 10,6 22,6 29,16' -draw 'bezier 3,16 10,26 22,26 29,16'
     -fill '#4fa3d9' -stroke '#2f3b4c' -strokewidth 1.5 -draw 'circle 16,16 16,11'
     -fill '#2f3b4c' -stroke none -draw 'circle 16,16 16,14')
convert -size 32x32 xc:none "${eye[@]}" "PNG32:$out/show.png"
convert -size 32x32 xc:none "${eye[@]}" \
  -stroke '#ffffff' -strokewidth 5 -draw 'line 5,27 27,5' \
  -stroke '#c0392b' -strokewidth 3 -draw 'line 5,27 27,5' \
  "PNG32:$out/hide.png"

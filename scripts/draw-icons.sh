#!/usr/bin/env bash
# Draws zonewright's own pictures into zonewright/resources/icon with ImageMagick:
#   main.ico  a storage bar cut into coloured partitions (window and program icon, 16 to 256 pixels)
#   ../hicolor/NxN/apps/zonewright.png  the same picture for the desktop's menus (16 to 256 pixels)
#   show.png  an open eye (toolbar: show a hidden partition)
#   hide.png  the same eye struck through (toolbar: hide a partition)
#   insert_forward.png, insert_backward.png  an arrow to the left or right with a plus (toolbar:
#     insert a partition before or after the selected one)
#   ../windows/tool_NAME.ico  each toolbar picture as an icon, for the Windows build, whose toolkit
#     reads no PNG (uncompressed entries: its ICO reader reads no PNG-compressed ones either)
set -euo pipefail
resources="$(cd "$(dirname "$0")/.." && pwd)/zonewright/resources"
out=$resources/icon
hicolor=$resources/hicolor
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A 256x256 master of the program's icon, scaled down into the sizes Windows asks an .ico for (small
# and large icons at every display scale, Explorer's views up to 256 pixels) and into the sizes of
# the desktop's icon theme (hicolor, one PNG per size).
convert -size 256x256 xc:none \
  -fill '#2f3b4c' -draw 'roundrectangle 8,56 247,199 32,32' \
  -fill '#e8a33d' -draw 'rectangle 28,76 79,179' \
  -fill '#4fa3d9' -draw 'rectangle 92,76 143,179' \
  -fill '#7bc46a' -draw 'rectangle 156,76 227,179' \
  -fill '#ffffff' -draw 'rectangle 84,40 87,215' -draw 'rectangle 148,40 151,215' \
  "$work/main.png"
# No time stamps in the files, so drawing again gives the same bytes.
png=(-strip -define png:exclude-chunks=date,time)
ico_sizes=(16 20 24 32 40 48 64 128 256)
ico_images=()
for s in "${ico_sizes[@]}"; do
  convert "$work/main.png" -resize ${s}x${s} "${png[@]}" "PNG32:$work/main-$s.png"
  ico_images+=("$work/main-$s.png")
done
convert "${ico_images[@]}" "$out/main.ico"
for s in 16 22 24 32 48 64 128 256; do
  mkdir -p "$hicolor/${s}x${s}/apps"
  convert "$work/main.png" -resize ${s}x${s} "${png[@]}" "PNG32:$hicolor/${s}x${s}/apps/zonewright.png"
done

# The eye: an almond outline with an iris, drawn at 32x32.
eye=(-fill '#ffffff' -stroke '#2f3b4c' -strokewidth 2
     -draw 'bezier 3,16 10,6 22,6 29,16' -draw 'bezier 3,16 10,26 22,26 29,16'
     -fill '#4fa3d9' -stroke '#2f3b4c' -strokewidth 1.5 -draw 'circle 16,16 16,11'
     -fill '#2f3b4c' -stroke none -draw 'circle 16,16 16,14')
convert -size 32x32 xc:none "${eye[@]}" "${png[@]}" "PNG32:$out/show.png"
convert -size 32x32 xc:none "${eye[@]}" \
  -stroke '#ffffff' -strokewidth 5 -draw 'line 5,27 27,5' \
  -stroke '#c0392b' -strokewidth 3 -draw 'line 5,27 27,5' \
  "${png[@]}" "PNG32:$out/hide.png"

# The insert arrows in the eye's colours, dark-outlined so that they read on a light toolbar and
# filled so that they read on a dark one; the plus stays at the lower right in both directions.
arrow=(-fill '#4fa3d9' -stroke '#2f3b4c' -strokewidth 2 -draw 'polygon 2,12 13,2 13,8 26,8 26,16 13,16 13,22')
plus=(-fill '#7bc46a' -stroke '#2f3b4c' -strokewidth 2 -draw 'circle 23,23 23,15.5'
      -stroke '#ffffff' -strokewidth 3 -draw 'line 23,19 23,27' -draw 'line 19,23 27,23')
convert -size 32x32 xc:none "${arrow[@]}" "${plus[@]}" "${png[@]}" "PNG32:$out/insert_forward.png"
convert -size 32x32 xc:none "${arrow[@]}" -flop "${plus[@]}" "${png[@]}" "PNG32:$out/insert_backward.png"
mkdir -p "$resources/windows"
for tool in show hide insert_forward insert_backward; do
  convert "$out/$tool.png" "$resources/windows/tool_$tool.ico"
done

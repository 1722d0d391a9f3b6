#!/usr/bin/env bash
# Takes the screenshots of zonewright with examples/parameter.txt loaded, under a virtual X
# server: in English and in Chinese (docs/zonewright-en.png, docs/zonewright-cn.png), in English
# under the dark desktop theme (docs/zonewright-dark.png), and in English at one and a half times
# the usual font size with the last row selected (docs/zonewright-large-font.png), the question
# that Ctrl+Q asks after a row was deleted (docs/zonewright-close-question.png, the whole screen
# cropped to the window and the question), and with a 1 MiB erase block in config.json, so that
# the map marks the partitions the kernel makes read-only (docs/zonewright-erase-blocks.png).
#   scripts/screenshots.sh [path/to/built/zonewright]     (default: build/zonewright/zonewright)
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
program="$(realpath "${1:-$root/build/zonewright/zonewright}")"
[ -x "$program" ] || { echo "no zonewright program at $program (build it first)" >&2; exit 1; }
mkdir -p "$root/docs"

# The program reads config.json beside its executable, so each language gets its own copy of it.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

shoot() {  # language output.png [VARIABLE=value of the desktop] [select-last-row | close-question] [device of config.json]
  local dir="$work/$(basename "$2" .png)"
  mkdir -p "$dir/icon"
  cp "$program" "$dir/zonewright"
  # On Linux the window is a program of its own beside zonewright, which hands over to it.
  if [ -e "$(dirname "$program")/zonewright-window" ]; then cp "$(dirname "$program")/zonewright-window" "$dir/"; fi
  cp "$root"/zonewright/resources/icon/* "$dir/icon/"
  # By default a board's flash of 2 GiB with 512 KiB erase blocks: the line under the list tells of
  # the device.
  local device=${5:-', "DEVICE_SIZE": "2G", "ERASE_SIZE": "512K"'}
  printf '{ "APP_VERSION": "v1.0", "LANGUAGE": "%s"%s }\n' "$1" "$device" > "$dir/config.json"
  (cd "$dir" && env ${3:+"$3"} xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    ./zonewright "$1" & pid=$!
    wid=""
    for _ in $(seq 100); do
      wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1) && [ -n "$wid" ] && break
      sleep 0.1
    done
    # import with an empty window id would wait for a mouse click forever
    [ -n "$wid" ] || { echo "zonewright showed no window" >&2; kill "$pid"; exit 1; }
    sleep 1.5
    if [ -n "$3" ]; then
      # A click on the list below its rows, then End: the last row is selected and fills the fields.
      xdotool mousemove --window "$wid" 300 "$(( $(xwininfo -id "$wid" | sed -n "s/.*Height: //p") - 280 ))" click 1
      xdotool key End
      sleep 0.5
    fi
    if [ "$3" = close-question ]; then
      # The last row deleted, then Ctrl+Q: the question is a window of its own, over the frame.
      xdotool key Delete ctrl+q
      sleep 1.5
      import -window root "$2"
      convert "$2" -trim +repage "$2"
    else
      import -window "$wid" "$2"
    fi
    kill "$pid"; wait "$pid" 2>/dev/null || true
  ' shoot "$root/examples/parameter.txt" "$2" "${4:-}")
  echo "wrote $2"
}

shoot eng "$root/docs/zonewright-en.png"
shoot cn "$root/docs/zonewright-cn.png"
shoot eng "$root/docs/zonewright-dark.png" GTK_THEME=Adwaita:dark
shoot eng "$root/docs/zonewright-large-font.png" GDK_DPI_SCALE=1.5 select-last-row
shoot eng "$root/docs/zonewright-close-question.png" "" close-question
shoot eng "$root/docs/zonewright-erase-blocks.png" "" "" ', "DEVICE_SIZE": "8G", "ERASE_SIZE": "1M"'

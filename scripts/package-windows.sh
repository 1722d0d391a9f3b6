#!/usr/bin/env bash
# Builds the Windows package, a ZIP of one folder with ldrmux.exe, its module qv_mod.dll,
# zonewright.exe with its config.json, README.txt and LICENSE.txt, and tries it as a Windows user
# would: unpacked into a folder whose name has a blank and letters outside ASCII, in a fresh Wine
# prefix, both programs run from there on the examples.
#   scripts/package-windows.sh [BUILD_DIR]
# BUILD_DIR is a Windows cross-build to package (scripts/test-windows.sh passes its own); without it,
# wxWidgets for Windows is built if needed (scripts/build-wx-windows.sh, about ten minutes the first
# time) and the programs are cross-built in build-windows-package/. The ZIP is copied to out/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

build=${1:-}
if [[ -z $build ]]; then
  scripts/install-deps.sh
  scripts/build-wx-windows.sh build-windows-wx/install
  build=build-windows-package
  source scripts/windows-build.sh
  configure_windows_build "$build" -DQV_BUILD_TESTS=OFF
  cmake --build "$build" --target ldrmux zonewright
fi

echo "-- the ZIP package"
(cd "$build" && cpack -G ZIP >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=ldrmux-zonewright-$version-windows-x64
mkdir -p out
cp "$build/$name.zip" out/
zip=$root/out/$name.zip
echo "$zip"

source scripts/wine-prefix.sh
work=$(mktemp -d)
trap 'stop_wine; rm -rf "$work"' EXIT
unset DISPLAY  # the programs run from the command line

folder="$work/Firmware tools – Prüfung 工具"
mkdir -p "$folder"
unzip -q "$zip" -d "$folder"
programs="$folder/$name"
expected=$'LICENSE.txt\nREADME.txt\nconfig.json\nldrmux.exe\nqv_mod.dll\nzonewright.exe'
contents=$(cd "$programs" && find . -type f -printf '%P\n' | LC_ALL=C sort)
if [[ $contents != "$expected" ]]; then
  echo "the ZIP holds other files than expected:" >&2
  diff <(echo "$expected") <(echo "$contents") >&2 || true
  exit 1
fi

# Each run: the program's output with Windows line ends made plain, its exit status checked.
run() {  # run EXPECTED_STATUS PROGRAM ARGS...
  local expected_status=$1 status=0
  shift
  wine "$programs/$1" "${@:2}" >"$work/out.txt" 2>"$work/err.txt" || status=$?
  tr -d '\r' <"$work/out.txt"
  if [[ $status -ne $expected_status ]]; then
    tr -d '\r' <"$work/err.txt" >&2
    echo "$1 ${*:2}: exit status $status, expected $expected_status" >&2
    exit 1
  fi
}
start_wine_prefix "$work"

# The examples in a folder of their own, named as relative paths: the working directory is a
# Windows path (Z:\...) to the programs.
cp -r examples "$work/examples"
cd "$work/examples"
mkdir -p out/unpacked
run 0 ldrmux.exe pack --chip QV7085 --loader_ver 1.32 --entry_471 stages/ddr_init.v1.bin \
  --entry_472 stages/usbplug.bin --entry_loader stages/flash_data.bin stages/flash_boot.bin \
  --create_head --hash_type sha256 --output out/loader.img | tee "$work/pack.txt"
grep -q '^pack loader ok\.' "$work/pack.txt"
run 0 ldrmux.exe info --loader out/loader.img >/dev/null
run 0 ldrmux.exe unpack --loader out/loader.img --output out/unpacked >/dev/null
cmp -n "$(stat -c %s stages/usbplug.bin)" stages/usbplug.bin out/unpacked/usbplug.bin
run 0 zonewright.exe --version | grep -qx "zonewright v$version"
run 0 zonewright.exe --check parameter.txt >/dev/null
echo "the ZIP unpacked into \"$(basename "$folder")\" under Wine: ldrmux packed, described and unpacked the examples, zonewright checked the example parameter file"

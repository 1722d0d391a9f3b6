#!/usr/bin/env bash
# Builds the Debian packages ldrmux and zonewright, checks them with lintian, installs them with
# dpkg -i and tries the installed programs: ldrmux from PATH on the examples, its man page and
# completion, and zonewright's files. Packages that were not installed before are removed again
# at the end, and nothing of them may stay behind. The window tests of saving as a normal user run
# as the user nobody against the installed zonewright's directory.
#   scripts/package.sh [GUI_TEST_PROGRAM]   (as root; the packages end up in build-deb/; without
#                                            the window test program, it is built in build/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh
gui_tests=${1:-}
if [[ -z $gui_tests ]]; then
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build --target zonewright_gui_tests >/dev/null
  gui_tests=build/tests/zonewright/window/zonewright_gui_tests
fi
gui_tests=$(realpath "$gui_tests")

build=build-deb
echo "== build with Debian's build flags and cpack"
# Debian's hardening flags (CMake reads no CPPFLAGS, so they join the compiler flags); the
# libraries are linked as shared ones, so the packages take their fixes from Debian's updates.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"
rm -f "$build"/*.deb
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DQV_WARNINGS_AS_ERRORS=ON -DQV_BUILD_TESTS=OFF -DQV_STATIC_RUNTIME=OFF >/dev/null
cmake --build "$build"
(cd "$build" && cpack >/dev/null)
debs=("$build"/ldrmux_*.deb "$build"/zonewright_*.deb)
for deb in "${debs[@]}"; do
  echo "-- $deb"
  dpkg-deb --field "$deb" Package Version Section Depends
done

echo "== lintian"
lintian --fail-on error "${debs[@]}"

echo "== install with dpkg -i"
installed_before=()
for package in ldrmux zonewright; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' && installed_before+=("$package")
done
dpkg -i "${debs[@]}" >/dev/null
remove_packages() {
  local package remove=()
  for package in zonewright ldrmux; do
    [[ " ${installed_before[*]} " == *" $package "* ]] || remove+=("$package")
  done
  [[ ${#remove[@]} -eq 0 ]] || dpkg -r "${remove[@]}" >/dev/null
}
trap remove_packages EXIT

echo "== installed programs"
work=$(mktemp -d)
trap 'rm -rf "$work"; remove_packages' EXIT
cp -r "$root/examples" "$work/"
cd "$work"
mkdir -p out/unpacked
[[ $(command -v ldrmux) == /usr/bin/ldrmux ]] || { echo "ldrmux is not the installed one" >&2; exit 1; }
ldrmux examples/build.ini
test -s out/loader-from-job.img
# A normal user runs it too (the module is readable to all).
runuser -u nobody -- ldrmux >usage.txt
grep -q '^ldrmux is a tool' usage.txt
ldrmux pack --chip QV7085 --loader_ver 1.32 --entry_471 examples/stages/ddr_init.v1.bin \
  --entry_472 examples/stages/usbplug.bin --entry_loader examples/stages/flash_data.bin \
  examples/stages/flash_boot.bin --create_head --output out/loader.img
ldrmux unpack --loader out/loader.img --output out/unpacked
cmp -n "$(stat -c %s examples/stages/usbplug.bin)" examples/stages/usbplug.bin out/unpacked/usbplug.bin
man -w ldrmux zonewright
bash -c 'source /usr/share/bash-completion/bash_completion; _completion_loader ldrmux; complete -p ldrmux'
zonewright_dir=$(dirname "$(readlink -f /usr/bin/zonewright)")
ls "$zonewright_dir" "$zonewright_dir/icon"
cd "$root"
echo "-- saving as the user nobody with the installed zonewright's directory"
if ! output=$(tests/zonewright/window/save_as_user.sh "$gui_tests" "$zonewright_dir" 2>&1); then
  echo "$output"
  exit 1
fi
grep -E '^\[ *(OK|PASSED) *\]' <<<"$output"

echo "== remove with dpkg -r"
trap 'rm -rf "$work"' EXIT
remove_packages
for package in ldrmux zonewright; do
  [[ " ${installed_before[*]} " == *" $package "* ]] && continue
  if [[ -e /usr/bin/$package || -e /usr/share/man/man1/$package.1.gz || -e $zonewright_dir ]]; then
    echo "$package left files behind" >&2
    exit 1
  fi
done
echo "packages ok: ${debs[*]}"

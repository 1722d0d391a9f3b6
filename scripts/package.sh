#!/usr/bin/env bash
# Builds the Debian packages ldrmux and zonewright twice, in two build directories, and requires
# the same bytes from both builds; checks them with lintian, installs them with dpkg -i and tries
# the installed programs: ldrmux from PATH on the examples, its man page and completion, and
# zonewright's files, its configuration as a conffile kept across an upgrade. Packages that were
# not installed before are purged again at the end, and nothing of them may stay behind. The
# window tests of saving as a normal user run as the user nobody against the installed
# zonewright's directory.
#   scripts/package.sh [GUI_TEST_PROGRAM]   (as root)
# Without the window test program, it is built in $QV_GUI_TEST_BUILD_DIR (build/). The packages
# end up in $QV_DEB_BUILD_DIR (build-deb/), the second build in $QV_DEB_REBUILD_DIR (build-deb2/).
# Every file in them carries the time of the newest changelog entry, unless SOURCE_DATE_EPOCH is
# set.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh
gui_tests=${1:-}
if [[ -z $gui_tests ]]; then
  gui_build=${QV_GUI_TEST_BUILD_DIR:-build}
  cmake -S . -B "$gui_build" -G Ninja >/dev/null
  cmake --build "$gui_build" --target zonewright_gui_tests >/dev/null
  gui_tests=$gui_build/tests/zonewright/window/zonewright_gui_tests
fi
gui_tests=$(realpath "$gui_tests")

build=${QV_DEB_BUILD_DIR:-build-deb}
rebuild=${QV_DEB_REBUILD_DIR:-${build}2}
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l dist/changelog -STimestamp)}
system_config=/etc/zonewright/config.json

# Debian's hardening flags (CMake reads no CPPFLAGS, so they join the compiler flags); the
# libraries are linked as shared ones, so the packages take their fixes from Debian's updates.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"
# The build directory's name stays out of the programs: their debug data, from which the build ID
# is computed, names it as ".", whichever directory it was. The flags are given on every
# configuration, as an existing build directory's cache would keep earlier ones.
build_packages() {  # build_packages BUILD_DIR
  local dir=$1
  local map="-ffile-prefix-map=$(realpath -m "$dir")=."
  rm -f "$dir"/*.deb
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_C_FLAGS="$CFLAGS $map" -DCMAKE_CXX_FLAGS="$CXXFLAGS $map" \
    -DQV_WARNINGS_AS_ERRORS=ON -DQV_BUILD_TESTS=OFF -DQV_STATIC_RUNTIME=OFF >/dev/null
  cmake --build "$dir"
  (cd "$dir" && cpack >/dev/null)
}

echo "== build with Debian's build flags and cpack (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
build_packages "$build"
debs=("$build"/ldrmux_*.deb "$build"/zonewright_*.deb)
for deb in "${debs[@]}"; do
  echo "-- $deb"
  dpkg-deb --field "$deb" Package Version Section Depends
done

echo "== the same packages from a second build in $rebuild"
started=$SECONDS
build_packages "$rebuild" >/dev/null
echo "second build and cpack: $((SECONDS - started)) s"
for deb in "${debs[@]}"; do
  again=$rebuild/$(basename "$deb")
  [[ -f $again ]] || { echo "the second build made no $(basename "$deb")" >&2; exit 1; }
  if ! cmp "$deb" "$again"; then
    echo "$(basename "$deb") differs between the builds in $build and $rebuild; their files:" >&2
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$again") >&2 || true
    echo "their md5sums:" >&2
    diff <(dpkg-deb -I "$deb" md5sums) <(dpkg-deb -I "$again" md5sums) >&2 || true
    echo "(unpack both with dpkg-deb -R and compare the files to find what differs)" >&2
    exit 1
  fi
done
echo "identical: ${debs[*]##*/}"

echo "== zonewright's configuration is a conffile"
zonewright_deb=${debs[1]}
dpkg-deb --ctrl-tarfile "$zonewright_deb" | tar -tf - | grep -qx './conffiles' ||
  { echo "$zonewright_deb has no conffiles" >&2; exit 1; }
[[ $(dpkg-deb --info "$zonewright_deb" conffiles) == "$system_config" ]] ||
  { echo "the conffiles of $zonewright_deb do not name $system_config alone" >&2; exit 1; }
dpkg-deb --info "$zonewright_deb" conffiles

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
  [[ ${#remove[@]} -eq 0 ]] || dpkg --purge "${remove[@]}" >/dev/null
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
zsh -fc 'autoload -Uz compinit && compinit -u -D && [[ $_comps[ldrmux] == _ldrmux ]] && print -r -- ldrmux: $_comps[ldrmux]'
fish -c 'complete -C "ldrmux INF"' | grep '^info'
zonewright_dir=$(dirname "$(readlink -f /usr/bin/zonewright)")
ls "$zonewright_dir" "$zonewright_dir/icon"
[[ $(readlink "$zonewright_dir/config.json") == "$system_config" ]] ||
  { echo "$zonewright_dir/config.json is no link to $system_config" >&2; exit 1; }
dpkg-query -W -f='${Conffiles}\n' zonewright | grep -Eq "^ $system_config [0-9a-f]{32}\$" ||
  { echo "dpkg does not hold $system_config as a conffile of zonewright" >&2; exit 1; }
cd "$root"
# The program reads its configuration through the link in its directory.
echo "-- saving as the user nobody with the installed zonewright's directory"
if ! output=$(tests/zonewright/window/save_as_user.sh "$gui_tests" "$zonewright_dir" 2>&1); then
  echo "$output"
  exit 1
fi
grep -E '^\[ *(OK|PASSED) *\]' <<<"$output"

# An upgrade whose configuration differs from the one installed keeps the administrator's edit
# (here dpkg's answer without a terminal: the old one) and puts the new one beside it. The newer
# package is this one with a higher version and another shipped configuration. Skipped where
# zonewright was installed before, whose configuration is not this script's to edit.
check_conffile_kept() {
  local newer=$work/zonewright-newer
  dpkg-deb -R "$zonewright_deb" "$newer"
  sed -i 's/^Version: .*/&+1/' "$newer/DEBIAN/control"
  sed -i 's/"APP_VERSION": "v[^"]*"/"APP_VERSION": "newer"/' "$newer$system_config"
  (cd "$newer" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) \
    >"$newer/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -b "$newer" "$newer.deb" >/dev/null
  sed -i 's/"LANGUAGE": "[^"]*"/"LANGUAGE": "cn"/' "$system_config"
  local edited
  edited=$(cat "$system_config")
  dpkg -i --force-confold "$newer.deb" >/dev/null
  [[ $(dpkg-query -W -f='${Version}' zonewright) == *+1 ]] || { echo "the newer zonewright is not installed" >&2; return 1; }
  [[ $(cat "$system_config") == "$edited" ]] || { echo "the upgrade did not keep the edited $system_config" >&2; return 1; }
  grep -q '"APP_VERSION": "newer"' "$system_config.dpkg-dist" ||
    { echo "the upgrade left no $system_config.dpkg-dist with its configuration" >&2; return 1; }
  [[ $(readlink "$zonewright_dir/config.json") == "$system_config" ]] ||
    { echo "after the upgrade, $zonewright_dir/config.json is no link to $system_config" >&2; return 1; }
  echo "an upgrade kept the edited $system_config and left the new one as config.json.dpkg-dist"
}
echo "== zonewright's edited configuration across an upgrade"
if [[ " ${installed_before[*]} " == *" zonewright "* ]]; then
  echo "skipped: zonewright was installed before"
else
  check_conffile_kept
fi

echo "== purge with dpkg --purge"
trap 'rm -rf "$work"' EXIT
remove_packages
for package in ldrmux zonewright; do
  [[ " ${installed_before[*]} " == *" $package "* ]] && continue
  if [[ -e /usr/bin/$package || -e /usr/share/man/man1/$package.1.gz || -e $zonewright_dir ||
        -e $(dirname "$system_config") ]]; then
    echo "$package left files behind" >&2
    exit 1
  fi
done
echo "packages ok: ${debs[*]}"

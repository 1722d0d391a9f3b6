#!/usr/bin/env bash
# Builds the Debian source package qv-tools (debian/) and from it the binary packages ldrmux,
# zonewright and their -dbgsym packages with dpkg-buildpackage, twice, in two build directories,
# and requires the same bytes from both builds; checks the .changes with lintian (no error, no
# warning) and runs the autopkgtest (debian/tests) against the installed packages; installs the
# packages with dpkg -i over each older release's layout with an edited configuration and tries the
# installed programs: ldrmux from PATH on the examples, its man page and completions, and
# zonewright's files, its configuration as a conffile kept across an upgrade. Packages that were
# not installed before are purged again at the end, and nothing of them may stay behind. The
# window tests of saving as a normal user run as the user nobody against the installed
# zonewright's directory.
#   scripts/package.sh [GUI_TEST_PROGRAM]   (as root, under any umask)
# Without the window test program, it is built in $QV_GUI_TEST_BUILD_DIR (build/). The packages
# end up in $QV_DEB_BUILD_DIR (build-deb/), the second build in $QV_DEB_REBUILD_DIR (build-deb2/);
# $QV_DEB_JOBS (default: every core) compile at once. Every file in them carries the time of the
# newest debian/changelog entry.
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

build=$(realpath -m "${QV_DEB_BUILD_DIR:-build-deb}")
rebuild=$(realpath -m "${QV_DEB_REBUILD_DIR:-${build}2}")
source_name=$(dpkg-parsechangelog -l debian/changelog -SSource)
version=$(dpkg-parsechangelog -l debian/changelog -SVersion)
upstream_version=${version%-*}
epoch=$(dpkg-parsechangelog -l debian/changelog -STimestamp)
system_config=/etc/zonewright/config.json

# The source tree as the source package holds it: the files git knows (and new ones it does not
# ignore), with the modes Debian expects whatever the umask was at checkout, and the time of the
# release. The upstream tarball is that tree without debian/.
reproducible_tar() {  # reproducible_tar TAR_ARGS...: a tar of normalised owners, modes and times
  tar --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --mode=go-w,a+rX "$@"
}
source_files() {  # the source tree's files, NUL-separated: git's, or all but build trees and out/
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do [[ -e $file || -L $file ]] && printf '%s\0' "$file"; done
  else
    find . -mindepth 1 \( -path './build*' -o -path ./out -o -path ./.git \) -prune -o \
      \( -type f -o -type l \) -printf '%P\0'
  fi
}
unpack_source() {  # unpack_source DIR: the source tree in DIR/<source>-<version>, the tarball beside
  local dir=$1 tree=$1/$source_name-$upstream_version
  rm -rf "$dir" && mkdir -p "$tree"
  source_files | reproducible_tar --null -T - -cf - | tar -xmf - -C "$tree"
  (cd "$dir" && reproducible_tar --exclude="$source_name-$upstream_version/debian" \
     -cf - "$source_name-$upstream_version" | gzip -9n >"${source_name}_$upstream_version.orig.tar.gz")
}
build_packages() {  # build_packages DIR [DPKG-BUILDPACKAGE ARGS...]
  local dir=$1
  shift
  unpack_source "$dir"
  (cd "$dir/$source_name-$upstream_version" &&
     dpkg-buildpackage -us -uc -j"${QV_DEB_JOBS:-auto}" "$@" >"$dir/build.log" 2>&1) ||
    { tail -n 40 "$dir/build.log" >&2; echo "dpkg-buildpackage failed: $dir/build.log" >&2; exit 1; }
}

echo "== the source package and the packages from it, built by dpkg-buildpackage (umask $(umask))"
started=$SECONDS
build_packages "$build"
echo "source and binary packages: $((SECONDS - started)) s"
changes=$build/${source_name}_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).changes
mapfile -t all_debs < <(ls "$build"/*.deb)
debs=("$build/ldrmux_${version}_amd64.deb" "$build/zonewright_${version}_amd64.deb")
for deb in "${all_debs[@]}"; do
  echo "-- $(basename "$deb")"
  dpkg-deb --field "$deb" Package Version Section Depends
done

echo "== the same packages from a second build in $rebuild"
started=$SECONDS
build_packages "$rebuild" -b
echo "second build: $((SECONDS - started)) s"
for deb in "${all_debs[@]}"; do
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
echo "identical: ${all_debs[*]##*/}"

echo "== zonewright's configuration is a conffile"
zonewright_deb=${debs[1]}
dpkg-deb --ctrl-tarfile "$zonewright_deb" | tar -tf - | grep -qx './conffiles' ||
  { echo "$zonewright_deb has no conffiles" >&2; exit 1; }
[[ $(dpkg-deb --info "$zonewright_deb" conffiles) == "$system_config" ]] ||
  { echo "the conffiles of $zonewright_deb do not name $system_config alone" >&2; exit 1; }
dpkg-deb --info "$zonewright_deb" conffiles

echo "== lintian on the source and binary packages"
started=$SECONDS
lintian --display-info --fail-on error,warning "$changes"
echo "lintian: $((SECONDS - started)) s"

installed_before=()
for package in ldrmux zonewright; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' && installed_before+=("$package")
done
remove_packages() {
  local package remove=()
  for package in zonewright ldrmux; do
    [[ " ${installed_before[*]} " == *" $package "* ]] || remove+=("$package")
  done
  [[ ${#remove[@]} -eq 0 ]] || dpkg --purge "${remove[@]}" >/dev/null
}
work=$(mktemp -d)
trap 'rm -rf "$work"; remove_packages' EXIT

echo "== autopkgtest: the command-line cases against the installed programs"
started=$SECONDS
# It installs the packages and what the tests need from a temporary apt repository, which apt's
# own user must read (whatever the umask of this build), and leaves them installed.
autopkgtest_status=0
(umask 022 && autopkgtest -q -o "$work/autopkgtest" -B "$build/$source_name-$upstream_version" "${debs[@]}" -- null \
   >"$work/autopkgtest.log" 2>&1) || autopkgtest_status=$?
cat "$work/autopkgtest/summary"
if [[ $autopkgtest_status -ne 0 ]]; then
  grep -vE '^ok ' "$work/autopkgtest.log" | tail -n 40 >&2
  echo "autopkgtest failed (status $autopkgtest_status)" >&2
  exit 1
fi
echo "autopkgtest: $((SECONDS - started)) s"
remove_packages

# The older releases (1.32, before the source package) had zonewright's pictures in a directory of
# their own beside the program; the first ones had config.json there too, as a plain file, the
# last one had it as the conffile /etc/zonewright/config.json. Their packages are this one laid
# out as they were. An administrator edits the configuration, and the upgrade must keep the edit
# in the conffile: the maintainer scripts carry it there from the plain file.
zonewright_deb=${debs[1]}
zonewright_dir=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/zonewright
older_release() {  # older_release plain|conffile DEB: writes that older release's package to DEB
  local old=$work/zonewright-old-$1
  dpkg-deb -R "$zonewright_deb" "$old"
  sed -i 's/^Version: .*/Version: 1.32/' "$old/DEBIAN/control"
  rm -f "$old/DEBIAN/preinst" "$old/DEBIAN/postinst" "$old/DEBIAN/postrm"
  rm "$old$zonewright_dir/icon"
  mv "$old/usr/share/zonewright/icon" "$old$zonewright_dir/icon"
  rmdir "$old/usr/share/zonewright"
  if [[ $1 == plain ]]; then
    rm -f "$old/DEBIAN/conffiles" "$old$zonewright_dir/config.json"
    mv "$old$system_config" "$old$zonewright_dir/config.json"
    rmdir "$old$(dirname "$system_config")" "$old/etc"
  fi
  (cd "$old" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z | xargs -0 md5sum) \
    >"$old/DEBIAN/md5sums"
  dpkg-deb --root-owner-group -b "$old" "$2" >/dev/null
}
upgrade_from_older_release() {  # upgrade_from_older_release plain|conffile
  local layout=$1 old_config edited
  old_config=$zonewright_dir/config.json
  older_release "$layout" "$work/zonewright_1.32-$layout.deb"
  dpkg -i "$work/zonewright_1.32-$layout.deb" >/dev/null
  [[ $layout == plain && ! -L $old_config ]] || [[ $layout == conffile && -L $old_config ]] ||
    { echo "the older release's package ($layout) is not laid out as it was" >&2; exit 1; }
  sed -i --follow-symlinks 's/"LANGUAGE": "[^"]*"/"LANGUAGE": "cn"/' "$old_config"
  edited=$(cat "$old_config")
  DEBIAN_FRONTEND=noninteractive dpkg -i "${debs[@]}" </dev/null >/dev/null
  [[ $(cat "$system_config") == "$edited" ]] ||
    { echo "the upgrade from the $layout configuration did not keep the edit in $system_config" >&2; exit 1; }
  [[ -L $zonewright_dir/icon && $(realpath "$zonewright_dir/icon") == /usr/share/zonewright/icon ]] ||
    { echo "the upgrade did not make $zonewright_dir/icon a link to /usr/share/zonewright/icon" >&2; exit 1; }
  if [[ $layout == plain ]]; then
    cmp "$system_config.dpkg-dist" <(dpkg-deb --fsys-tarfile "$zonewright_deb" | tar -xOf - ".$system_config") ||
      { echo "the upgrade left not the package's configuration as $system_config.dpkg-dist" >&2; exit 1; }
  fi
  echo "the upgrade from the older release with a $layout configuration kept the edit in $system_config"
}
if [[ " ${installed_before[*]} " == *" zonewright "* ]]; then
  echo "== install with dpkg -i (zonewright was installed before: no upgrade from the older releases)"
  dpkg -i "${debs[@]}" >/dev/null
else
  echo "== install with dpkg -i over each older release, whose configuration an administrator edited"
  upgrade_from_older_release conffile
  dpkg --purge zonewright >/dev/null
  upgrade_from_older_release plain
  # The package's own configuration again, for the window tests below.
  mv "$system_config.dpkg-dist" "$system_config"
fi

echo "== installed programs"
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
[[ $(dirname "$(readlink -f /usr/bin/zonewright)") == "$zonewright_dir" ]] ||
  { echo "/usr/bin/zonewright does not lead to $zonewright_dir" >&2; exit 1; }
ls "$zonewright_dir" "$zonewright_dir/icon/"
# (the installed example: the working directory here is not the user nobody's to read)
runuser -u nobody -- zonewright --check /usr/share/doc/zonewright/examples/parameter.txt >/dev/null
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
        -e /usr/share/zonewright || -e $(dirname "$system_config") ]]; then
    echo "$package left files behind" >&2
    exit 1
  fi
done
echo "packages ok: ${debs[*]}"

#!/usr/bin/env bash
# Builds the Windows packages and tries them as a Windows user would:
#   - the ZIP, one folder with ldrmux.exe, its module qv_mod.dll, zonewright.exe with its
#     config.json, README.txt, LICENSE.txt and THIRD-PARTY-NOTICES.txt, unpacked into a folder whose
#     name has a blank and letters outside ASCII, in a fresh Wine prefix, both programs run from
#     there on the examples;
#   - the MSI installer (wixl, dist/windows/ldrmux-zonewright.wxs), installed with msiexec /qn in
#     that prefix with ldrmux on the PATH, both programs run from Program Files, uninstalled again,
#     and nothing of it may stay behind.
# Both packages and the three programs are reproducible: the programs are linked again and must
# come out the same, and each package is made twice and compared byte for byte. Every file carries
# the time of the newest dist/changelog entry, unless SOURCE_DATE_EPOCH is set.
#   scripts/package-windows.sh [BUILD_DIR]
# BUILD_DIR is a Windows cross-build to package (scripts/test-windows.sh passes its own); without it,
# wxWidgets for Windows is built if needed (scripts/build-wx-windows.sh, about ten minutes the first
# time) and the programs are cross-built in build-windows-package/. The ZIP and the MSI are copied
# to out/.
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
build=$(realpath "$build")
# (strip, which cpack runs, stamps the files with this time too)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l dist/changelog -STimestamp)}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=ldrmux-zonewright-$version-windows-x64
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

same_bytes() {  # same_bytes WHAT FIRST SECOND
  cmp -s "$2" "$3" || { echo "$1 differs between two builds: $(cmp "$2" "$3" 2>&1)" >&2; exit 1; }
}

echo "-- the programs linked again"
for program in bin/ldrmux.exe bin/qv_mod.dll bin/zonewright.exe; do
  cp "$build/$program" "$work/first"
  rm "$build/$program"
  cmake --build "$build" --target "$(basename "${program%.*}")" >/dev/null
  same_bytes "$program" "$work/first" "$build/$program"
done
echo "ldrmux.exe, qv_mod.dll and zonewright.exe: the same bytes when linked again"

echo "-- the ZIP package, made twice"
zip_twice=()
for round in 1 2; do
  (cd "$build" && cpack -G ZIP >/dev/null)
  cp "$build/$name.zip" "$work/zip-$round"
  zip_twice+=("$work/zip-$round")
done
same_bytes "$name.zip" "${zip_twice[@]}"
mkdir -p out
cp "$build/$name.zip" out/
zip=$root/out/$name.zip
echo "$zip"

echo "-- the MSI installer, made twice"
# What every build of one version shares: its product code and package code, derived from the
# upgrade code (which stays the same for ever) and the version; wixl and msibuild write the clock's
# time into the summary, so they run at the release's time.
upgrade_code=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' dist/windows/ldrmux-zonewright.wxs)
derived_guid() {  # derived_guid NAME: the name-based (SHA-1, version 5) UUID of NAME in the upgrade code
  local namespace digest variant
  namespace=$(tr -d '-' <<<"$upgrade_code" | tr 'A-F' 'a-f' | sed 's/../\\x&/g')
  digest=$({ printf "$namespace"; printf '%s' "$1"; } | sha1sum | cut -c1-32)
  variant=$(printf '%x' $(( (0x${digest:16:1} & 0x3) | 0x8 )))
  digest=${digest:0:12}5${digest:13:3}$variant${digest:17}
  echo "${digest:0:8}-${digest:8:4}-${digest:12:4}-${digest:16:4}-${digest:20:12}" | tr 'a-f' 'A-F'
}
product_code=$(derived_guid "product $version")
package_code=$(derived_guid "package $version")
release_time=$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
msi_sources=$work/msi-sources
mkdir -p "$msi_sources"
# (wixl finds the files by paths relative to the .wxs file)
unzip -q "$zip" -d "$msi_sources"
cp dist/windows/ldrmux-zonewright.wxs "$msi_sources/"
cp zonewright/resources/icon/main.ico "$msi_sources/zonewright.ico"
find "$msi_sources" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
make_msi() {  # make_msi FILE
  (cd "$msi_sources" && faketime -f "$release_time" wixl -a x64 -D Version="$version" \
     -D ProductCode="$product_code" -D SourceDir="$name" -D IconFile=zonewright.ico \
     -o "$1" ldrmux-zonewright.wxs)
  # ldrmux's folder at the end of the system's PATH while the feature AddToPath is installed.
  faketime -f "$release_time" msibuild "$1" \
    -q "CREATE TABLE \`Environment\` (\`Environment\` CHAR(72) NOT NULL, \`Name\` CHAR(255) NOT NULL LOCALIZABLE, \`Value\` CHAR(255) LOCALIZABLE, \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`Environment\`)" \
    -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`, \`Component_\`) VALUES ('PathEntry', '=-*PATH', '[~];[INSTALLDIR]', 'PathEntry')" \
    -s "ldrmux and zonewright $version" "The ldrmux and zonewright developers" "x64;1033" "{$package_code}"
}
make_msi "$work/msi-1"
make_msi "$work/msi-2"
same_bytes "$name.msi" "$work/msi-1" "$work/msi-2"
cp "$work/msi-1" "out/$name.msi"
msi=$root/out/$name.msi
echo "$msi"

source scripts/wine-prefix.sh
trap 'stop_wine; rm -rf "$work"' EXIT
unset DISPLAY  # the programs run from the command line

folder="$work/Firmware tools – Prüfung 工具"
mkdir -p "$folder"
unzip -q "$zip" -d "$folder"
programs="$folder/$name"
expected=$'LICENSE.txt\nREADME.txt\nTHIRD-PARTY-NOTICES.txt\nconfig.json\nldrmux.exe\nqv_mod.dll\nzonewright.exe'
contents=$(cd "$programs" && find . -type f -printf '%P\n' | LC_ALL=C sort)
if [[ $contents != "$expected" ]]; then
  echo "the ZIP holds other files than expected:" >&2
  diff <(echo "$expected") <(echo "$contents") >&2 || true
  exit 1
fi

# The texts open in Notepad as they are: every line ends in CR LF.
for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  if grep -q $'[^\r]$\|^$' "$programs/$text"; then
    echo "$text has lines without Windows line ends" >&2
    exit 1
  fi
done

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

echo "-- the MSI: installed with ldrmux on the PATH, tried, uninstalled"
installed="$WINEPREFIX/drive_c/Program Files/ldrmux and zonewright"
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
uninstall_key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{$product_code}"
system_path() { wine reg query "$environment" /v PATH | tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'; }
files_outside_windows() { (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -print | LC_ALL=C sort); }
files_outside_windows >"$work/files-before.txt"
path_before=$(system_path)
wine msiexec /i "$(winepath -w "$msi")" /qn ADDLOCAL=ALL
contents=$(cd "$installed" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[[ $contents == "$expected" ]] || { echo "the MSI installed other files than the ZIP holds:" >&2; diff <(echo "$expected") <(echo "$contents") >&2; exit 1; }
programs=$installed
run 0 ldrmux.exe info --loader out/loader.img >/dev/null
run 0 zonewright.exe --check parameter.txt >/dev/null
[[ -n $(find "$WINEPREFIX/drive_c" -name zonewright.lnk -path '*Start Menu*') ]] ||
  { echo "the MSI made no Start-menu shortcut for zonewright" >&2; exit 1; }
[[ $(system_path) == *'C:\Program Files\ldrmux and zonewright\'* ]] ||
  { echo "the MSI did not put ldrmux's folder on the PATH: $(system_path)" >&2; exit 1; }
wine reg query "$uninstall_key" /v DisplayVersion >/dev/null ||
  { echo "the MSI left no entry to uninstall it" >&2; exit 1; }
wine msiexec /x "$(winepath -w "$msi")" /qn
if ! diff "$work/files-before.txt" <(files_outside_windows) >&2; then
  echo "uninstalling the MSI left the files above behind (or took others)" >&2
  exit 1
fi
# (Wine leaves the separator of a removed PATH entry behind: ';' at the end is not counted.)
[[ $(system_path | sed 's/;*$//') == "$(sed 's/;*$//' <<<"$path_before")" ]] ||
  { echo "uninstalling the MSI left the PATH changed: $(system_path)" >&2; exit 1; }
! wine reg query "$uninstall_key" >/dev/null 2>&1 ||
  { echo "uninstalling the MSI left its entry in the list of programs" >&2; exit 1; }
echo "the MSI installed both programs into Program Files with a Start-menu shortcut and ldrmux on the PATH, and uninstalled them without a trace"

#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing both programs need.
# Idempotent: installs only what is missing, and refreshes the package lists only then.
#   scripts/install-deps.sh [windows-libraries | programs]
# With windows-libraries, only those that cross-build wxWidgets and GoogleTest for Windows
# (scripts/build-wx-windows.sh, scripts/build-gtest-windows.sh): scripts/test.sh starts that long
# build while the rest is still being installed. With programs, only those that build both
# programs without their tests (scripts/demo.sh).
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # ldrmux: CRC-32, SHA-2 digests
  libdeflate-dev libssl-dev
  # zonewright: window toolkit, JSON configuration, Unicode digit and space classes
  libwxgtk3.2-dev nlohmann-json3-dev libicu-dev
  # tests: unit tests, a virtual X server for the window tests, a CJK font for the Chinese texts,
  # dtc and fdtget for the device-tree nodes zonewright exports, sfdisk for its GPT scripts
  libgtest-dev libgmock-dev xvfb xauth fonts-wqy-zenhei device-tree-compiler fdisk
  # the file contract's cases: ACLs and extended attributes set and read by the tests, and a FUSE
  # file system without fallocate or O_TMPFILE (bindfs), as network file systems are
  acl attr bindfs
  # screenshots of the window
  imagemagick xdotool
  # fuzzing: clang with libFuzzer and the sanitizer runtimes, and libc++ (whose std::expected clang supports)
  clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev
  # benchmarks: function timing, whole-command timing, peak memory, reading the timings
  libbenchmark-dev hyperfine time jq
  # installing and packaging: man pages (written in scdoc, checked with groff and man), bash
  # completion, desktop entry and AppStream checks, Debian packages (dpkg-shlibdeps needs file)
  scdoc groff-base man-db bash-completion desktop-file-utils appstream dpkg-dev file lintian
  # the zsh and fish completions: the shells that run them in their tests (fish's pkg-config file
  # says where its completions are installed)
  zsh fish
  # ldrmux for Windows: the MinGW-w64 cross compiler, zlib for it (CRC-32), and Wine to run the
  # command-line cases against ldrmux.exe (wine64 runs it, wine gives the commands wine and wineboot)
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
  # the check of the Windows files' manifests, read back as XML (xmllint), and of the Windows ZIP,
  # unpacked as a user would
  libxml2-utils unzip
  # zonewright for Windows: wxWidgets built from Debian's source package with its own configure
  # and GNU make (scripts/build-wx-windows.sh; dpkg-source is in dpkg-dev above)
  make
  # the Debian source package: its build (debhelper) and its tests against the installed packages
  debhelper autopkgtest
  # the Windows installer: wixl makes the MSI, msibuild (msitools) adds what wixl cannot write,
  # faketime gives both the release's time, which they write into the MSI
  wixl msitools faketime
)

# Building the programs alone: the compiler, their libraries, and what makes the man pages
# (scdoc, and dpkg-parsechangelog in dpkg-dev for their date).
programs=(g++ cmake ninja-build pkg-config libdeflate-dev libssl-dev libwxgtk3.2-dev nlohmann-json3-dev
          libicu-dev scdoc dpkg-dev)

if [ "${1:-}" = programs ]; then
  packages=("${programs[@]}")
elif [ "${1:-}" = windows-libraries ]; then
  # (libwxgtk3.2-dev names the wxWidgets version to build; dpkg-dev fetches and unpacks its source)
  packages=(cmake ninja-build make dpkg-dev g++-mingw-w64-x86-64-posix libz-mingw-w64-dev libwxgtk3.2-dev
            libgtest-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "missing packages: ${missing[*]}; run this script as root (or with sudo)" >&2
  exit 1
fi
echo "installing: ${missing[*]}"
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

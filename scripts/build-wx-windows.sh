#!/usr/bin/env bash
# Cross-builds wxWidgets 3.2 for 64-bit Windows (wxMSW: static, Unicode, release) with Debian's
# MinGW-w64 and installs it into PREFIX:
#   scripts/build-wx-windows.sh PREFIX
# The source is Debian's own source package wxwidgets3.2, of the version the machine's
# libwxgtk3.2-dev was built from (so Linux and Windows builds use the same wxWidgets), fetched
# through a private apt configuration: the machine's apt sources are read, never changed.
# WX_DEBIAN_VERSION=3.2.2+dfsg-2 picks a version by hand; JOBS (default 2) the parallel jobs.
# The download, the unpacked source and the build tree are in build-windows-wx/ at the top of
# the project.
#
# Only the parts a frame, toolbar, list control, menus, dialogs, sizers, text controls, radio
# buttons, a file picker and message boxes need are built (see the switches below); no PNG, JPEG,
# TIFF or expat (Debian's +dfsg tarball has none of them: icons go into the .exe as .ico
# resources), and Debian's MinGW zlib (libz-mingw-w64-dev).
#
# A CMake project cross-built with cmake/mingw-w64-x86_64.cmake finds it through
# cmake/windows-deps.cmake (-DQV_WINDOWS_DEPS=PREFIX): PREFIX appended to CMAKE_FIND_ROOT_PATH,
# wxWidgets_CONFIG_EXECUTABLE=PREFIX/bin/wx-config and wxWidgets_USE_STATIC ON, then
# find_package(wxWidgets REQUIRED COMPONENTS core base).
#
# Idempotent: when PREFIX already holds a finished build of the same version with the same
# switches, it does nothing (and needs no network).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/windows-build.sh
library_prefix "$@"
work=$root/build-windows-wx
host=x86_64-w64-mingw32

for tool in $host-gcc-posix $host-g++-posix $host-windres dpkg-source dpkg-architecture apt-get make; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
[ -f /usr/$host/lib/libz.a ] || { echo "MinGW zlib is missing: install libz-mingw-w64-dev" >&2; exit 1; }

# wxWidgets' own configure. --disable-all-features turns every optional class off; each
# --enable names one that the program (or its window tests) needs, or one that the Windows
# port itself needs to work as a Windows user expects.
configure_switches=(
  --with-msw --disable-shared --enable-unicode   # wxMSW, static libraries, wchar_t strings
  --without-subdirs --disable-tests              # no samples, demos or test programs
  # (no --enable-pch: most of the files left are empty in this configuration, and loading the
  # 260 MB precompiled header made each of them cost 1.2 s of CPU instead of 0.1 s; the whole
  # build took a fifth more CPU time with it)
  --disable-all-features --without-opengl
  --with-zlib=sys                                # Debian's MinGW zlib (streams, the ICO reader)
  # base
  --enable-intl --enable-fontmap                 # locale, character set conversions
  --enable-cmdline                               # wxCmdLineParser
  --enable-datetime --enable-longlong --enable-stopwatch --enable-timer
  --enable-dynlib --enable-dynamicloader         # wxMSW loads comctl32, uxtheme, dwmapi... at run time
  --enable-exceptions --enable-threads
  --enable-file --enable-ffile --enable-textbuf --enable-textfile --enable-streams
  --enable-log --enable-printfposparam --enable-stdpaths --enable-sysoptions
  --enable-regkey                                # wxRegKey: system settings read by wxMSW
  --enable-ole --enable-dataobj --enable-variant # OLE: the Vista file dialog (IFileDialog),
                                                 # which needs wxDataObject and wxVariant
  # windows and controls
  --enable-menus --enable-menubar --enable-accel --enable-ownerdrawn   # menus with pictures
  --enable-toolbar --enable-tbarnative --enable-tooltips
  --enable-combobox --enable-choice              # wxMSW's toolbar code refers to wxComboBox,
                                                 # which derives from wxChoice there
  --enable-listctrl --enable-imaglist
  --enable-button --enable-radiobtn --enable-stattext --enable-textctrl --enable-scrollbar
  --enable-filepicker --enable-filedlg --enable-checkbox   # wxFileDialog's extra controls use wxCheckBox
  --enable-dirdlg --enable-treectrl   # wx's file picker header needs wxDirDialog, which configure
                                      # allows only with wxTreeCtrl
  --enable-msgdlg --enable-loggui                # message boxes; wxLogError shown in one
  --enable-aboutdlg                              # the About box (F1)
  --enable-accessibility                         # the map tells screen readers its blocks
  --enable-validators --enable-mousewheel --enable-display --enable-autoidman
  # pictures: wxImage with the ICO/CUR reader, the XPM art of wxArtProvider (arrows, delete)
  --enable-image --enable-ico_cur --enable-xpm --enable-artstd --enable-palette
  --enable-wxdib --enable-dccache --enable-uxtheme
  # window tests: simulated mouse and keyboard
  --enable-uiactionsim
)

# The apt options of a private configuration under $work/apt, with a deb-src entry for each
# Debian archive and suite of the machine's own sources.
apt_private() {
  local dir=$work/apt
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial" "$dir/sources.list.d"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # deb822: the same stanzas, as source entries
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
      > "$dir/sources.list.d/debian-src.sources"
    : > "$dir/sources.list"
  else
    sed -nE 's/^deb[[:space:]]+/deb-src /p' /etc/apt/sources.list > "$dir/sources.list"
  fi
  apt_opts=(-o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts="$dir/sources.list.d"
            -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache")
  [ "$(id -u)" -eq 0 ] && apt_opts+=(-o APT::Sandbox::User=root)  # the download is into $work
  apt-get "${apt_opts[@]}" update -qq
}

version=${WX_DEBIAN_VERSION:-$(dpkg-query -W -f='${source:Version}' libwxgtk3.2-dev 2>/dev/null || true)}
apt_ready=no
if [ -z "$version" ]; then
  apt_private; apt_ready=yes
  version=$(apt-cache "${apt_opts[@]}" showsrc wxwidgets3.2 | sed -n 's/^Version: //p' | sort -V | tail -1)
  [ -n "$version" ] || { echo "no wxwidgets3.2 source package in the machine's archives" >&2; exit 1; }
fi

compiler=$($host-g++-posix -dumpfullversion)
stamp_text="wxwidgets3.2 $version; $host-g++-posix $compiler; ${configure_switches[*]}"
if library_is_built wxwidgets-windows "$stamp_text"; then
  echo "wxWidgets for Windows already in $prefix (wxwidgets3.2 $version)"
  exit 0
fi

# Source: wxwidgets3.2_<version without epoch>.dsc, unpacked with Debian's patches applied.
upstream_version=${version#*:}
src=$work/src/wxwidgets3.2-$upstream_version
if [ ! -f "$src/configure" ]; then
  mkdir -p "$work/download"
  dsc=$work/download/wxwidgets3.2_$upstream_version.dsc
  if [ ! -f "$dsc" ]; then
    [ "$apt_ready" = yes ] || apt_private
    (cd "$work/download" && apt-get "${apt_opts[@]}" source --download-only -qq "wxwidgets3.2=$version")
  fi
  rm -rf "$src"; mkdir -p "$work/src"
  # (apt checked the files against the archive's signed index; dpkg-source checks them against
  # the .dsc and only warns that it has no key for the maintainer's signature)
  if ! out=$(dpkg-source --no-copy -x "$dsc" "$src" 2>&1); then echo "$out" >&2; exit 1; fi
  echo "source of wxwidgets3.2 $version fetched and unpacked (${SECONDS}s)"
fi

# Out-of-tree build; configure again only when what it was given changed, so an interrupted
# build goes on where it stopped.
build=$work/build-$upstream_version
configure_line="--prefix=$prefix ${configure_switches[*]}"
mkdir -p "$build"
if [ ! -f "$build/Makefile" ] || [ "$(cat "$build/configure.line" 2>/dev/null)" != "$configure_line" ]; then
  rm -f "$build/configure.line"
  if ! (cd "$build" && "$src/configure" --host=$host --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
          CC=$host-gcc-posix CXX=$host-g++-posix --prefix="$prefix" "${configure_switches[@]}" \
          > configure.log 2>&1); then
    tail -30 "$build/configure.log" >&2; exit 1
  fi
  echo "$configure_line" > "$build/configure.line"
  echo "configured (${SECONDS}s)"
fi
echo "building wxWidgets with $jobs jobs (a few minutes)"
make -C "$build" -j"$jobs" -s
echo "built (${SECONDS}s)"

# A former wxWidgets in PREFIX goes first (PREFIX may hold other libraries too).
rm -rf "$prefix/include/wx-3.2" "$prefix/lib/wx" "$prefix/lib"/libwx_* "$prefix/bin/wx-config" \
  "$prefix/share/aclocal/wxwin.m4" "$(library_stamp wxwidgets-windows)"
make -C "$build" -s install >/dev/null
mark_library_built wxwidgets-windows "$stamp_text"
echo "wxWidgets for Windows installed in $prefix (wxwidgets3.2 $version, ${SECONDS}s)"

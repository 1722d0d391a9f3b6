#!/usr/bin/env bash
# Installs a build into an empty staging directory and checks the layout: nothing but programs
# and links to programs in bin/, the cipher module in ldrmux's own directory, zonewright with its
# configuration and pictures in its own, and both programs runnable from there.
#   install_layout_test.sh BUILD_DIR
set -uo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
fail=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok:   $what"; else echo "FAIL: $what"; fail=1; fi
}

cmake --install "$build" --prefix "$stage" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
libdir=$(grep -m1 '^CMAKE_INSTALL_LIBDIR:' "$build/CMakeCache.txt" | cut -d= -f2)
libdir=${libdir:-lib}

only_programs_in_bin() {
  local entry target
  for entry in "$stage"/bin/* "$stage"/bin/.[!.]*; do
    [[ -e $entry || -L $entry ]] || continue
    if [[ -L $entry ]]; then
      target=$(readlink "$entry")
      [[ $target != /* ]] || { echo "  $entry links to an absolute path: $target"; return 1; }
      entry=$(realpath -e "$entry") || { echo "  $entry is a dangling link"; return 1; }
      [[ $entry == "$stage"/* ]] || { echo "  $entry points out of the installation"; return 1; }
    fi
    [[ -f $entry && -x $entry ]] && head -c4 "$entry" | grep -q $'^\x7fELF' ||
      { echo "  $entry is not a program"; return 1; }
  done
}
check "bin/ holds only programs and relative links to programs" only_programs_in_bin
check "bin/ holds ldrmux" test -f "$stage/bin/ldrmux"
check "the cipher module is ldrmux's own" test -f "$stage/$libdir/ldrmux/libqv_mod.so"
check "no library in the shared library directory" \
  test -z "$(find "$stage/$libdir" -maxdepth 1 -type f)"
check "installed ldrmux starts (finds its module)" \
  sh -c "env -u LD_LIBRARY_PATH '$stage/bin/ldrmux' | grep -q '^ldrmux is a tool'"
check "the ldrmux man page and completion are installed" \
  test -f "$stage/share/man/man1/ldrmux.1.gz" -a -f "$stage/share/bash-completion/completions/ldrmux"
# zsh reads a package's completions from one directory and an administrator's from another,
# chosen by the prefix given at install time: here a staging prefix, and /usr under DESTDIR.
system_stage=$(mktemp -d)
trap 'rm -rf "$stage" "$system_stage"' EXIT
DESTDIR=$system_stage cmake --install "$build" --prefix /usr --component ldrmux >/dev/null ||
  { echo "FAIL: cmake --install --prefix /usr"; exit 1; }
check "the zsh and fish completions are installed where the shells look for them" \
  test -f "$stage/share/zsh/site-functions/_ldrmux" -a -f "$stage/share/fish/vendor_completions.d/ldrmux.fish"
check "installed for the system, the zsh completion is in vendor-completions" \
  test -f "$system_stage/usr/share/zsh/vendor-completions/_ldrmux" -a ! -e "$system_stage/usr/share/zsh/site-functions"

if [[ -e $build/zonewright/zonewright ]]; then
  check "bin/zonewright is a relative link into zonewright's directory" \
    test "$(readlink "$stage/bin/zonewright")" = "../$libdir/zonewright/zonewright"
  for file in zonewright zonewright-window config.json icon/main.ico icon/hide.png icon/show.png icon/insert_forward.png \
              icon/insert_backward.png; do
    check "zonewright's directory holds $file" test -f "$stage/$libdir/zonewright/$file"
  done
  check "zonewright's pictures lie in share/, reached through a relative link" \
    test "$(readlink "$stage/$libdir/zonewright/icon")" = "$(realpath -ms --relative-to="/$libdir/zonewright" /share/zonewright/icon)" \
    -a -f "$stage/share/zonewright/icon/main.ico"
  check "zonewright, which runs the command line, links nothing of the window toolkit" \
    sh -c "! readelf -d '$stage/$libdir/zonewright/zonewright' | grep -q 'NEEDED.*libwx_'"
  # Without a display the toolkit refuses to start, in the window program: the run got there.
  check "bin/zonewright hands the window to the window program beside it" \
    sh -c "env -u DISPLAY -u WAYLAND_DISPLAY '$stage/bin/zonewright' 2>&1 | grep -q 'Unable to initialize GTK'"
  version=$(grep -m1 '^CMAKE_PROJECT_VERSION:' "$build/CMakeCache.txt" | cut -d= -f2)
  check "the installed config.json names the package's version ($version)" \
    grep -qF "\"APP_VERSION\": \"v$version\"" "$stage/$libdir/zonewright/config.json"
  check "the zonewright man page, desktop entry, AppStream data and icons are installed" \
    test -f "$stage/share/man/man1/zonewright.1.gz" -a -n "$(ls "$stage"/share/applications/*.desktop)" \
    -a -n "$(ls "$stage"/share/metainfo/*.metainfo.xml)" -a -f "$stage/share/icons/hicolor/48x48/apps/zonewright.png"
  check "the zonewright bash completion is installed beside ldrmux's" \
    test -f "$stage/share/bash-completion/completions/zonewright"
fi
exit $fail

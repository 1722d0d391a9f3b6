# Sourced by the scripts that run Windows programs under Wine: a Wine prefix of their own, as fresh
# as a new Windows desk, made once and kept served, so that each start of a program then takes a
# tenth of a second instead of one.
#   start_wine_prefix DIR   the prefix DIR/wine, with its services started (its first start prints
#                           notes of its own, kept in DIR/wineboot.log)
#   stop_wine               ends Wine's server: before the X server its windows draw on goes, and
#                           before DIR is removed
start_wine_prefix() {
  export WINEDEBUG=-all   # Wine's own diagnostics would mix into the programs' standard error
  export WINEPREFIX=$1/wine
  mkdir -p "$WINEPREFIX"
  wineserver --persistent
  # Not piped: a pipe would keep the command waiting on the services, which hold it open.
  wineboot --init >"$1/wineboot.log" 2>&1
}

stop_wine() { wineserver -k 2>/dev/null || true; }

# Sourced by the drivers of the command-line cases (run-cases.sh, repack-round-trip.sh):
#   program_under_test COMMAND...
# puts `ldrmux`, which runs COMMAND (the program's path, or a runner and the program), first on the
# PATH of the cases and their setup scripts, in a directory of its own, $program_dir, which the
# caller removes at its end. Words of COMMAND that name files become absolute, as the cases run in
# directories of their own. The same inputs give the same bytes on every run and system: a fixed
# release time for pack, UTF-8 arguments and names.
program_under_test() {
  local word runner=()
  for word in "$@"; do
    if [ -e "$word" ]; then runner+=("$(cd "$(dirname "$word")" && pwd)/$(basename "$word")"); else runner+=("$word"); fi
  done
  export SOURCE_DATE_EPOCH=1700000000 TZ=UTC LC_ALL=C.UTF-8
  program_dir=$(mktemp -d)
  printf '#!/usr/bin/env bash\nexec timeout 60 %s "$@"\n' "$(printf '%q ' "${runner[@]}")" >"$program_dir/ldrmux"
  chmod +x "$program_dir/ldrmux"
  export PATH="$program_dir:$PATH"
}

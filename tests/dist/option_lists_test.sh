#!/usr/bin/env bash
# The options of every ldrmux command, as its --help prints them from the program's own option
# tables, against the two other places that list them: the bash completion and the man page's
# option sections. A test fails when an option is added, removed or renamed in one place only.
#   option_lists_test.sh LDRMUX COMPLETION_SCRIPT MAN_PAGE_SOURCE
set -uo pipefail
ldrmux=$1
completion=$2
man_source=$3
# shellcheck source=/dev/null
source "$completion" 2>/dev/null || true  # its last line needs bash-completion's `complete`; the tables are defined before
commands=(pack unpack change_ver ins_cert del_cert info)
fail=0

sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u | xargs; }

# The long options of `ldrmux COMMAND --help`, without --help itself.
from_help() { "$ldrmux" "$1" --help | sed -n 's/^  \(--[a-z0-9_]*\).*/\1/p' | grep -vx -- '--help' | sorted; }

# The option names of the completion's table for COMMAND, without --help.
from_completion() { _ldrmux_options "$1" | tr ' ' '\n' | cut -d: -f1 | grep -vx -- '--help' | sorted; }

# The options each "# ... OPTIONS" section of the man page lists ("*--name*" at a line's start),
# per section: "COMMANDS|OPTIONS", the commands named in lower case by the section's title.
man_sections() {
  awk '
    /^# / { if (title != "") print title "|" options; title = ""; options = "" }
    /^# .* OPTIONS$/ { title = tolower(substr($0, 3, length($0) - 10)); gsub(/, | and /, " ", title) }
    title != "" && match($0, /^\*--[a-z0-9_]+\*/) { options = options " " substr($0, 2, RLENGTH - 2) }
    END { if (title != "") print title "|" options }
  ' "$man_source"
}

compare() {  # compare WHAT EXPECTED GOT
  if [[ $2 == "$3" ]]; then
    echo "ok:   $1"
  else
    echo "FAIL: $1"
    echo "      --help:   $2"
    echo "      the list: $3"
    fail=1
  fi
}

for command in "${commands[@]}"; do
  compare "completion of $command" "$(from_help "$command")" "$(from_completion "$command")"
done

covered=()
while IFS='|' read -r title options; do
  expected=""
  for command in $title; do
    expected+=" $(from_help "$command")"
    covered+=("$command")
  done
  compare "man page section of $title" "$(echo "$expected" | sorted)" "$(echo "$options" | sorted)"
done < <(man_sections)
for command in "${commands[@]}"; do
  [[ " ${covered[*]} " == *" $command "* ]] || { echo "FAIL: no man page section lists the options of $command"; fail=1; }
done
exit $fail

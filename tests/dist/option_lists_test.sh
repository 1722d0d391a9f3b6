#!/usr/bin/env bash
# The options of every ldrmux command, as its --help prints them from the program's own option
# tables, against the other places that list them: the bash completion and the man page's option
# sections; and the zsh and fish completions' tables against the bash one's, option and kind of
# value alike. A test fails when an option is added, removed or renamed in one place only.
#   option_lists_test.sh LDRMUX COMPLETION_SCRIPT MAN_PAGE_SOURCE ZSH_COMPLETION FISH_COMPLETION
set -uo pipefail
ldrmux=$1
completion=$2
man_source=$3
zsh_completion=$4
fish_completion=$5
# shellcheck source=/dev/null
source "$completion" 2>/dev/null || true  # its last line needs bash-completion's `complete`; the tables are defined before
commands=(pack unpack change_ver ins_cert del_cert info)
fail=0

sorted() { tr ' ' '\n' | sed '/^$/d' | sort -u | xargs; }

# The long options of `ldrmux COMMAND --help`, without --help itself.
from_help() { "$ldrmux" "$1" --help | sed -n 's/^  \(--[a-z0-9_]*\).*/\1/p' | grep -vx -- '--help' | sorted; }

# The option names of the completion's table for COMMAND, without --help.
from_completion() { _ldrmux_options "$1" | tr ' ' '\n' | cut -d: -f1 | grep -vx -- '--help' | sorted; }

# The whole table of COMMAND, "--option:kind" entries, in the completion of SHELL.
table_of() {  # table_of SHELL COMMAND
  case $1 in
    bash) _ldrmux_options "$2" ;;
    # Sourced, the file also runs the completion function itself, which fails outside completion.
    zsh) zsh -fc 'source $1 >/dev/null 2>&1; _ldrmux_options $2' zsh "$zsh_completion" "$2" ;;
    fish) fish --no-config -c 'source $argv[1]; __ldrmux_options $argv[2]' "$fish_completion" "$2" ;;
  esac | sorted
}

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

compare() {  # compare WHAT EXPECTED GOT [WHERE_EXPECTED_COMES_FROM]
  if [[ $2 == "$3" ]]; then
    echo "ok:   $1"
  else
    echo "FAIL: $1"
    echo "      ${4:---help}:   $2"
    echo "      the list: $3"
    fail=1
  fi
}

for command in "${commands[@]}"; do
  compare "completion of $command" "$(from_help "$command")" "$(from_completion "$command")"
  for shell in zsh fish; do
    compare "$shell completion of $command" "$(table_of bash "$command")" "$(table_of "$shell" "$command")" bash
  done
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

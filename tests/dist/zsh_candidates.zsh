#!/usr/bin/env zsh
# Types each command line of standard input into an interactive zsh (on a pseudo-terminal, with
# compinit and the given completion in its fpath), presses Tab and prints the words the completion
# system would offer there, sorted, on one line per command line.
#   zsh_candidates.zsh COMPLETION_FILE < LINES
zmodload zsh/zpty || exit 1
completion_dir=${1:A:h}
setup=$(mktemp) || exit 1
trap 'zpty -d shell 2>/dev/null; rm -f $setup' EXIT

# Run in the shell under test: every match that the completion functions add is noted as well
# (through compadd's own matching, so matchers and prefixes apply as on a real Tab) and printed
# between markers when the completion ends; nothing is inserted or listed.
{
  print -r -- "fpath=(${(q)completion_dir} \$fpath)"
  cat <<'EOF'
PS1='' PROMPT_EOL_MARK=''
autoload -Uz compinit && compinit -u -D
typeset -ga offered
compadd() {
  # Calls that only ask for the matches (the completion system's own helpers) go through as they are.
  if (( ${@[(I)-[OAD]]} )); then
    builtin compadd "$@"
    return
  fi
  local -a hits
  builtin compadd -O hits "$@"
  offered+=($hits)
  builtin compadd "$@"
}
show_offered() {
  compstate[insert]='' compstate[list]=''
  print -rn -- $'\n<<offered>>'${(j: :)${(ou)offered}}$'<<end>>\n'
  offered=()
}
complete_and_show() {
  _main_complete
  show_offered
}
zle -C complete-and-show complete-word complete_and_show
bindkey '^I' complete-and-show
EOF
} >$setup

zpty shell "zsh -f -i" || exit 1
zpty -w shell "source ${(q)setup}"
while IFS= read -r line; do
  zpty -w -n shell $'\C-u'"$line"$'\t'
  zpty -r -m shell output '*<<end>>*' || exit 1
  output=${output##*<<offered>>}
  print -r -- ${output%%<<end>>*}
done

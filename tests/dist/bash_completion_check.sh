# The check of the bash completion tests, which source this file after setting `completed` to the
# program whose completion function (_PROGRAM) they run.

# check "COMMAND LINE" "EXPECTED": the cursor is at the end of the line (a trailing blank starts
# a new word); the words are split as bash does, "=" being a word of its own. Sets fail=1 when
# the completion offers anything else.
check() {
  local line=$1 expected=$2 word
  COMP_WORDS=()
  for word in $line; do
    if [[ $word == *=* ]]; then
      COMP_WORDS+=("${word%%=*}" "=")
      [[ -n ${word#*=} ]] && COMP_WORDS+=("${word#*=}")
    else
      COMP_WORDS+=("$word")
    fi
  done
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  "_$completed" "$completed" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort -u | xargs)
  if [[ $got == "$expected" ]]; then
    echo "ok:   '$line' -> '$got'"
  else
    echo "FAIL: '$line' -> '$got', expected '$expected'"
    fail=1
  fi
}

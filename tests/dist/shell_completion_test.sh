#!/usr/bin/env bash
# Runs ldrmux's zsh or fish completion in the real shell on a table of command lines, each
# completed at its end, and compares what it offers.
#   shell_completion_test.sh zsh COMPLETION_FILE ZSH_CANDIDATES_SCRIPT
#   shell_completion_test.sh fish COMPLETION_FILE
set -uo pipefail
shell=$1
completion=$(realpath "$2")
harness=${3:+$(realpath "$3")}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# fish loads a command's completion only when the command exists; this one is never run.
mkdir "$work/bin" "$work/files"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/ldrmux"
chmod +x "$work/bin/ldrmux"
export PATH=$work/bin:$PATH
cd "$work/files" || exit 1
touch job.ini OTHER.INI notes.txt loader.img
mkdir out stages

export LC_ALL=C
all_files="OTHER.INI job.ini loader.img notes.txt out stages"
pack_options="--chip --create_head --entry_471 --entry_472 --entry_loader --hash_type --help"
pack_options+=" --keep_cert --loader_ver --output --rc4_471_off --rc4_off --release_time --version"

# "COMMAND LINE|EXPECTED": the cursor is at the end of the line (a trailing blank starts a new word).
cases=(
  # command words in any letter case, and job files
  "ldrmux |OTHER.INI change_ver del_cert info ins_cert job.ini out pack stages unpack"
  "ldrmux un|unpack"
  "ldrmux INF|info"
  "ldrmux Del|del_cert"
  "ldrmux CHANGE|change_ver"
  "ldrmux j|job.ini"
  "ldrmux notes|"
  "ldrmux job.ini |"
  "ldrmux OTHER.INI --|"
  # each command's options
  "ldrmux UNPACK --|--help --loader --output --repack_job --version"
  "ldrmux unpack |--help --loader --output --repack_job --version"
  "ldrmux change_ver --|--help --loader --loader_ver"
  "ldrmux Ins_Cert --|--cert --help --loader"
  "ldrmux del_cert --|--help --loader"
  "ldrmux INFO --|--compare --digests --help --json --loader"
  "ldrmux info --loader loader.img --|--compare --digests --help --json --loader"
  "ldrmux pack --|$pack_options"
  "ldrmux --|$pack_options"
  "ldrmux --ch|--chip"
  "ldrmux pack --chip QV7085 |$pack_options"
  "ldrmux pack --create_head |$pack_options"
  "ldrmux pack --chip=QV7085 |$pack_options"
  "ldrmux --rc4 |$pack_options"
  # values: file names, several after an option that takes several, directories for unpack's
  # output, the digest choices, nothing for texts
  "ldrmux info --loader |$all_files"
  "ldrmux info --loader loader.img |$all_files"
  "ldrmux info --loader=loader.img |$all_files"
  "ldrmux unpack --loader |$all_files"
  "ldrmux unpack --output |out stages"
  "ldrmux unpack --output o|out"
  "ldrmux UnPack --output=|out stages"
  "ldrmux unpack --loader loader.img --output out |--help --loader --output --repack_job --version"
  "ldrmux ins_cert --cert |$all_files"
  "ldrmux pack --output |$all_files"
  "ldrmux pack --output=j|job.ini"
  "ldrmux pack --entry_471 a.bin |$all_files"
  "ldrmux pack --entry_471 a.bin --|$pack_options"
  "ldrmux pack --hash_type |sha256 sha512"
  "ldrmux pack --hash_type=sha5|sha512"
  "ldrmux pack --hash |sha256 sha512"
  "ldrmux --chip QV7085 --hash_type |sha256 sha512"
  "ldrmux pack --chip |"
  "ldrmux change_ver --loader_ver |"
)

# The offers for each line of standard input, one line each: bare words (fish puts a value after
# "=" into the option's word and ends directories with "/").
offers() {
  case $shell in
    zsh) zsh -f "$harness" "$completion" ;;
    fish)
      fish --no-config -c '
        set fish_complete_path (path dirname $argv[1])
        while read -l line
          set -l offered (complete -C "$line" | string replace -r "\t.*" "")
          echo "$offered"
        end' "$completion"
      ;;
  esac | while read -r -a words; do
    printf '%s\n' "${words[@]}" | sed -e 's/^--[a-z0-9_]*=//' -e 's#/$##' | sed '/^$/d' | sort -u | xargs
  done
}

mapfile -t got < <(printf '%s\n' "${cases[@]%%|*}" | offers)
[[ ${#got[@]} -eq ${#cases[@]} ]] || { echo "FAIL: $shell answered ${#got[@]} of ${#cases[@]} lines"; exit 1; }
fail=0
for i in "${!cases[@]}"; do
  line=${cases[i]%%|*} expected=${cases[i]#*|}
  if [[ ${got[i]} == "$expected" ]]; then
    echo "ok:   '$line' -> '${got[i]}'"
  else
    echo "FAIL: '$line' -> '${got[i]}', expected '$expected'"
    fail=1
  fi
done
exit $fail

#!/usr/bin/env bash
# Runs ldrmux's bash completion on a table of command lines and compares what it offers.
#   completion_test.sh COMPLETION_SCRIPT [BASH_COMPLETION_LIBRARY]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$(realpath "$1")
library=${2:-/usr/share/bash-completion/bash_completion}
# shellcheck source=/dev/null
source "$library" || exit 1
# shellcheck source=/dev/null
source "$script" || exit 1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch job.ini OTHER.INI notes.txt loader.img
mkdir out stages

export LC_ALL=C
all_files="OTHER.INI job.ini loader.img notes.txt out stages"
# pack's options as the completion's own table lists them (option_lists_test.sh checks that table
# against the program's --help)
pack_options=$(_ldrmux_options pack | tr ' ' '\n' | cut -d: -f1 | sort | xargs)
fail=0

completed=ldrmux
# shellcheck source=bash_completion_check.sh
source "$here/bash_completion_check.sh"

# command words and job files
check "ldrmux " "OTHER.INI change_ver del_cert info ins_cert job.ini out pack stages unpack"
check "ldrmux un" "unpack"
check "ldrmux INF" "info"
check "ldrmux Del" "del_cert"
check "ldrmux j" "job.ini"
check "ldrmux n" ""
check "ldrmux job.ini " ""
# each command's options (command words in any letter case)
check "ldrmux UNPACK --" "--help --loader --output --repack_job --version"
check "ldrmux unpack " "--help --loader --output --repack_job --version"
check "ldrmux change_ver --" "--help --loader --loader_ver"
check "ldrmux ins_cert --" "--cert --help --loader"
check "ldrmux del_cert --" "--help --loader"
check "ldrmux INFO --" "--compare --digests --help --json --loader"
check "ldrmux info --loader " "$all_files"
check "ldrmux info --loader loader.img --" "--compare --digests --help --json --loader"
check "ldrmux info --loader loader.img " "$all_files"
check "ldrmux pack --" "$pack_options"
check "ldrmux --ch" "--chip"
check "ldrmux pack --chip QV7085 " "$pack_options"
check "ldrmux pack --create_head " "$pack_options"
# values: file names, directories for unpack's output, the digest choices, nothing for texts
check "ldrmux unpack --loader " "$all_files"
check "ldrmux unpack --output " "out stages"
check "ldrmux unpack --output o" "out"
check "ldrmux unpack --output=" "out stages"
check "ldrmux ins_cert --cert " "$all_files"
check "ldrmux pack --output " "$all_files"
check "ldrmux pack --entry_471 a.bin " "$all_files"
check "ldrmux pack --entry_471 a.bin --" "$pack_options"
check "ldrmux pack --hash_type " "sha256 sha512"
check "ldrmux pack --hash_type=sha5" "sha512"
check "ldrmux pack --hash " "sha256 sha512"
check "ldrmux --chip QV7085 --hash_type " "sha256 sha512"
check "ldrmux pack --chip " ""
check "ldrmux change_ver --loader_ver " ""
exit $fail

# JSON Lines: each line one object, "file" its first member, in the order of the arguments.
[ "$(jq -c . "$CASE_STDOUT" | wc -l)" -eq 3 ]
[ "$(jq -r 'keys_unsorted[0]' "$CASE_STDOUT" | sort -u)" = file ]
[ "$(jq -r .file "$CASE_STDOUT" | paste -sd' ')" = "parameter.txt other.txt third.txt" ]

# U-Boot's gpt write reads "name=NAME,start=BYTES,size=BYTES|-;" for each partition, on one line.
[ "$(wc -l <"$CASE_STDOUT")" -eq 1 ]
grep -Eqx '(name=[^,;=]+,start=0x[0-9A-F]+,size=(0x[0-9A-F]+|-);)+' "$CASE_STDOUT"

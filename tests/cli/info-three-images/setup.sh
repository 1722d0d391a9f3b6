. "$CLI_CASES/helpers.sh"
example_stages
example_image a.img
# b.img: a copy with one byte of the ddr stage inverted, the checksum left as it was.
cp a.img b.img
byte=$(od -An -tx1 -j 400 -N 1 b.img | tr -d ' ')
put_bytes b.img 400 "$(printf '%02x' $((0x$byte ^ 0xff)))"
example_image c.img --create_head

. "$CLI_CASES/helpers.sh"
example_stages
example_image in.img --create_head
cert ca.cert
# The ddr entry (the second) points into the FlashHead stage, which starts at 14780.
put_bytes in.img $((102 + 57 + 45)) "$(le32 $((14780 + 1024)))"
renew_crc in.img

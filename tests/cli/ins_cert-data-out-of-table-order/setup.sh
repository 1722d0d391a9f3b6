. "$CLI_CASES/helpers.sh"
example_stages
example_image in.img --create_head
cert ca.cert
# The FlashBoot and FlashHead entries (the last two, both 2048 bytes) swap their data: the FlashHead
# stage now lies before the FlashBoot stage, whose entry stands before it in the table.
put_bytes in.img $((102 + 4 * 57 + 45)) "$(le32 14780)"
put_bytes in.img $((102 + 5 * 57 + 45)) "$(le32 12732)"
renew_crc in.img

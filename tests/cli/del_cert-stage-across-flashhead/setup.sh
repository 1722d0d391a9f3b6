. "$CLI_CASES/helpers.sh"
example_stages
example_image in.img --create_head
cert ca.cert
ldrmux ins_cert --loader in.img --cert ca.cert >/dev/null
# The FlashBoot stage (the fifth entry, at 12732) reaches across the FlashHead stage after it.
put_bytes in.img $((102 + 4 * 57 + 49)) "$(le32 8192)"
renew_crc in.img

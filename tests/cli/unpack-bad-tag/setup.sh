. "$CLI_CASES/helpers.sh"
plain_image in.img ddr
put_bytes in.img 0 58585858   # "XXXX": neither "BOOT" nor "LDR "
renew_crc in.img
mkdir out

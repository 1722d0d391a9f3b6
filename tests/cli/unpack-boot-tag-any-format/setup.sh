. "$CLI_CASES/helpers.sh"
plain_image in.img ddr
put_bytes in.img 10 "$(le32 0x02000000)"     # "BOOT" images are read whatever their format version
renew_crc in.img
mkdir out

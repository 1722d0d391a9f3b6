. "$CLI_CASES/helpers.sh"
plain_image in.img ddr
put_bytes in.img 0 4c445220                  # "LDR "
put_bytes in.img 10 "$(le32 0x01000001)"     # one above the highest format version read
renew_crc in.img
mkdir out

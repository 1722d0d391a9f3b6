. "$CLI_CASES/helpers.sh"
plain_image in.img ddr
put_bytes in.img 25 c8                       # 200 entries of kind 471 in a table of one
renew_crc in.img
mkdir out

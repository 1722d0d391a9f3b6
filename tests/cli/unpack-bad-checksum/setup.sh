. "$CLI_CASES/helpers.sh"
plain_image in.img ddr
put_bytes in.img $(($(stat -c %s in.img) - 1)) ff
mkdir out

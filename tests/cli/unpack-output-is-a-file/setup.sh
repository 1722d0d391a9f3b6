. "$CLI_CASES/helpers.sh"
plain_image in.img ddr
mkdir out

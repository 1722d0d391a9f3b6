. "$CLI_CASES/helpers.sh"
described_image in.img

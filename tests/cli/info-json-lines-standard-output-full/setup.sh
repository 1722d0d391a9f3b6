. "$CLI_CASES/helpers.sh"
described_image a.img
cp a.img b.img

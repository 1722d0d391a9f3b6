. "$CLI_CASES/helpers.sh"
example_stages
mkdir out
example_image out/FlashBoot.bin

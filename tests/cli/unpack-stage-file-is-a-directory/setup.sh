. "$CLI_CASES/helpers.sh"
example_stages
example_image in.img
# A directory where the stage FlashData is to be written: the stages before it are written, and
# the failure names the step it ended.
mkdir -p out/FlashData.bin

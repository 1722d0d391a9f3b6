. "$CLI_CASES/helpers.sh"
# Two 471 stages that pack names alike: both are unpacked to ddr.bin, the later one is what
# stays, and standard error says so.
same_named_stages_image in.img
mkdir out

. "$CLI_CASES/helpers.sh"
example_stages
example_image a.img
example_image b.img --rc4_471_off

. "$CLI_CASES/helpers.sh"
compared_images

. "$CLI_CASES/helpers.sh"
example_stages
example_image a.img
mkdir folder

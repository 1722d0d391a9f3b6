. "$CLI_CASES/helpers.sh"
example_stages

. "$CLI_CASES/helpers.sh"
# Every option by its shortest unique prefix: the options added beside the others left each one unique.
example_stages

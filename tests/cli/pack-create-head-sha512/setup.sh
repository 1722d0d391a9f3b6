. "$CLI_CASES/helpers.sh"
example_stages
mkdir loaders
mv flash_data.bin flash_boot.bin loaders/

. "$CLI_CASES/helpers.sh"
example_stages
example_image in.img --create_head --keep_cert --hash_type sha512
mkdir out

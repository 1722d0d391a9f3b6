. "$CLI_CASES/helpers.sh"
example_stages
example_image in.img --create_head
cert ca.cert
put_bytes ca.cert 0 51565858

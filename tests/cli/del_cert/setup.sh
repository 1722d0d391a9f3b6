. "$CLI_CASES/helpers.sh"
example_stages
example_image in.img --create_head
cert ca.cert
ldrmux ins_cert --loader in.img --cert ca.cert >/dev/null

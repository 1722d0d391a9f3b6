. "$CLI_CASES/helpers.sh"
compile_node tree.dtb
expect_property tree.dtb partition@100000 label s 'a\b'
expect_property tree.dtb partition@200000 label s '名字'
expect_property tree.dtb partition@300000 label s 'say"hi"'

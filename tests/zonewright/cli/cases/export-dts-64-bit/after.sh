. "$CLI_CASES/helpers.sh"
compile_node tree.dtb
expect_property tree.dtb partition@100000 reg x "0 100000 0 100000"
expect_property tree.dtb partition@200000 reg x "0 200000 1 0"
expect_property tree.dtb partition@100200000 reg x "1 200000 2 ffe00000"
expect_property tree.dtb partition@100200000 label s userdata

. "$CLI_CASES/helpers.sh"
compile_node tree.dtb
expect_property tree.dtb partition@400000 label s uboot
expect_property tree.dtb partition@400000 read-only s ""
expect_property tree.dtb partition@400000 reg x "400000 400000"
expect_property tree.dtb partition@900000 label s Partition_002
expect_property tree.dtb partition@980000 lock s ""
expect_property tree.dtb partition@980000 slc-mode s ""
expect_property tree.dtb partition@980000 reg x "980000 100000"
expect_property tree.dtb partition@a80000 reg x "a80000 3580000"
expect_property tree.dtb partition@a80000 label s userdata

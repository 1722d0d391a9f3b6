/*
 * Compares the device tree text made from a list of kernel partitions with what is expected, in
 * full for a small table and by search for the cell widths. FixedPartitionsNode gives either the
 * whole node or an error whose message names the partitions at fault. DeviceTreeString, which
 * quotes a single text, is tested on its own.
 */
#include "device_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zonewright {
namespace {

constexpr std::int64_t MB = 1024 * 1024;
constexpr std::int64_t GB = 1024 * MB;

TEST(DeviceTree, OneNodePerPartitionWithItsFlags) {
  const std::vector<KernelPartition> partitions = {
      {0, 0, "uboot", 4 * MB, 4 * MB, PartitionFlags{true, false, false}},
      {1, 1, "misc", 8 * MB, MB, PartitionFlags{false, true, true}},
      {2, 3, "userdata", 9 * MB, 55 * MB, PartitionFlags{}},
  };
  const auto node = FixedPartitionsNode(partitions);
  ASSERT_TRUE(node) << node.error().full_text();
  // Each node is named after its offset in hex, without the 0x that reg has: 4 MB is 0x400000. A
  // flag that is not set leaves no line, so userdata ends after reg.
  EXPECT_EQ(*node,
            "partitions {\n"
            "\tcompatible = \"fixed-partitions\";\n"
            "\t#address-cells = <1>;\n"
            "\t#size-cells = <1>;\n"
            "\n"
            "\tpartition@400000 {\n"
            "\t\tlabel = \"uboot\";\n"
            "\t\treg = <0x400000 0x400000>;\n"
            "\t\tread-only;\n"
            "\t};\n"
            "\n"
            "\tpartition@800000 {\n"
            "\t\tlabel = \"misc\";\n"
            "\t\treg = <0x800000 0x100000>;\n"
            "\t\tlock;\n"
            "\t\tslc-mode;\n"
            "\t};\n"
            "\n"
            "\tpartition@900000 {\n"
            "\t\tlabel = \"userdata\";\n"
            "\t\treg = <0x900000 0x3700000>;\n"
            "\t};\n"
            "};\n");
}

// Offsets and sizes take two cells each when any of them does not fit 32 bits; the limits are
// checked one by one, so offsets may need two cells while sizes keep one.
TEST(DeviceTree, NumbersBeyond32BitsTakeTwoCells) {
  // A pair of cells holds the high 32 bits first: 5 GB is 0x140000000, written as 0x1 0x40000000.
  // In the second case a's size of 4 GB makes every size two cells wide, so b's 1 MB becomes 0x0
  // 0x100000.
  const struct {
    const char* name;
    std::vector<KernelPartition> partitions;
    const char* cells;  // the #address-cells and #size-cells lines
    const char* reg;    // the reg line of the last partition
  } cases[] = {
      {"at the limit", {{0, 0, "a", 0, 4 * GB - 1, {}}}, "<1>;\n\t#size-cells = <1>", "<0x0 0xffffffff>"},
      {"an offset beyond it", {{0, 0, "a", 0, 4 * GB, {}}, {1, 1, "b", 4 * GB, MB, {}}},
       "<2>;\n\t#size-cells = <2>", "<0x1 0x0 0x0 0x100000>"},
      {"only offsets beyond it", {{0, 0, "a", 0, 4 * GB - 1, {}}, {1, 1, "b", 5 * GB, MB, {}}},
       "<2>;\n\t#size-cells = <1>", "<0x1 0x40000000 0x100000>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto node = FixedPartitionsNode(c.partitions);
    ASSERT_TRUE(node) << node.error().full_text();
    EXPECT_NE(node->find(std::string("#address-cells = ") + c.cells + ";"), std::string::npos) << *node;
    // The closing braces after reg tie the match to the last partition, and they fit only because
    // it has no flag lines.
    EXPECT_NE(node->find(std::string("reg = ") + c.reg + ";\n\t};\n};\n"), std::string::npos) << *node;
  }
  // The offset in a node's name stays one number even when reg splits it into two cells.
  const auto wide = FixedPartitionsNode({{0, 0, "b", 5 * GB, MB, {}}});
  ASSERT_TRUE(wide);
  EXPECT_NE(wide->find("partition@140000000 {"), std::string::npos) << *wide;
}

// Quotes and backslashes get a backslash, control characters become \x and two hex digits, and the
// bytes of UTF-8 letters beyond ASCII stay as they are.
TEST(DeviceTree, LabelsAreEscapedAsDeviceTreeStrings) {
  EXPECT_EQ(DeviceTreeString("boot"), "\"boot\"");
  EXPECT_EQ(DeviceTreeString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(DeviceTreeString("tab\there\x7F"), "\"tab\\x09here\\x7f\"");
  EXPECT_EQ(DeviceTreeString("名字 à"), "\"名字 à\"");
  EXPECT_EQ(DeviceTreeString(""), "\"\"");
}

TEST(DeviceTree, RefusesWhatItCannotWrite) {
  const auto grow = FixedPartitionsNode({{0, 0, "a", 0, MB, {}}, {1, 1, "data", MB, std::nullopt, {}}});
  ASSERT_FALSE(grow);
  EXPECT_EQ(grow.error().message, "mtd1 \"data\" grows to the end of the device, whose size it needs (--device-size)");
  // The new partition has size 0, so the two do not overlap, but the offset that names a node
  // would still occur twice.
  const auto same_offset = FixedPartitionsNode({{0, 0, "new", MB, 0, {}}, {1, 1, "misc", MB, MB, {}}});
  ASSERT_FALSE(same_offset);
  EXPECT_EQ(same_offset.error().message,
            "mtd0 \"new\" and mtd1 \"misc\" both start at 0x100000, and a device tree holds one node per offset");
}

}  // namespace
}  // namespace zonewright

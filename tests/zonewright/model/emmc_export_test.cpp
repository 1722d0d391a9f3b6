// The eMMC exports: where the partitions go in each target, and what a GUID partition table or
// the kernel's blkdevparts= cannot hold, refused with the reason.
#include <gtest/gtest.h>

#include "emmc_export.h"

namespace zonewright {
namespace {

// Offsets and sizes in this test are bytes, while sfdisk counts 512-byte sectors: 1 MiB is 2048 of
// them.
constexpr std::int64_t MiB = 1024 * 1024;

// The row is set to the mtd number, as if no row of the window were hidden. A size of nullopt
// makes the partition grow to the end of the device.
KernelPartition Partition(std::size_t mtd, std::string name, std::int64_t offset, std::optional<std::int64_t> size,
                          PartitionFlags flags = {}) {
  return KernelPartition{mtd, mtd, std::move(name), offset, size, flags, false};
}

// The flags stand in the order ro, lk, slc, so "uboot" is read-only and "system" has lk and slc.
// Together the three rows give each target a flag or an open size that it must write, drop with a
// warning or work out.
const std::vector<KernelPartition> BOARD = {
    Partition(0, "uboot", 4 * MiB, 4 * MiB, {true, false, false}),
    Partition(1, "system", 8 * MiB, 8 * MiB, {false, true, true}),
    Partition(2, "userdata", 16 * MiB, std::nullopt),
};

TEST(EmmcExport, EachTargetWritesItsOwnForm) {
  // Without a device size the growing partition is still written, as "size=-"; U-Boot's form
  // leaves the end open.
  const auto uboot = ExportForEmmc(EmmcTarget::UbootGpt, BOARD, std::nullopt, "");
  ASSERT_TRUE(uboot.has_value()) << uboot.error().full_text();
  EXPECT_EQ(uboot->text,
            "name=uboot,start=0x400000,size=0x400000;name=system,start=0x800000,size=0x800000;"
            "name=userdata,start=0x1000000,size=-;\n");
  EXPECT_EQ(uboot->warnings.size(), 3u);  // ro, lk and slc: a GPT has none of them

  // The form blkdevparts= starts with a block device name, so this call passes one. It has ro and
  // lk but no slc, hence the single warning below.
  const auto blkdev = ExportForEmmc(EmmcTarget::Blkdevparts, BOARD, std::nullopt, "mmcblk0");
  ASSERT_TRUE(blkdev.has_value()) << blkdev.error().full_text();
  EXPECT_EQ(blkdev->text, "blkdevparts=mmcblk0:0x400000@0x400000(uboot)ro,0x800000@0x800000(system)lk,"
                          "-@0x1000000(userdata)\n");
  EXPECT_EQ(blkdev->warnings,
            std::vector<std::string>{"mtd1 \"system\": blkdevparts has no equivalent of the flag slc, which is dropped"});

  // The partition that grows ends before the backup table at the device's end.
  const auto sfdisk = ExportForEmmc(EmmcTarget::Sfdisk, BOARD, 64 * MiB, "");
  ASSERT_TRUE(sfdisk.has_value()) << sfdisk.error().full_text();
  // 64 MiB are 131072 sectors, numbered 0 to 131071. The last 33 hold the backup table and its
  // header, so the last usable one is 131038. "userdata" starts at 16 MiB, sector 32768, and takes
  // 131038 - 32768 + 1 = 98271 sectors, because both ends count.
  EXPECT_EQ(sfdisk->text,
            "label: gpt\nunit: sectors\nsector-size: 512\nfirst-lba: 34\nlast-lba: 131038\n\n"
            "start=8192, size=8192, name=\"uboot\"\n"
            "start=16384, size=16384, name=\"system\"\n"
            "start=32768, size=98271, name=\"userdata\"\n");
}

TEST(EmmcExport, WhatATargetCannotHoldIsRefused) {
  std::vector<KernelPartition> many;
  // One-sector partitions that touch, from sector 2048 on, neither overlap nor reach below sector
  // 34, so their number is the only thing to refuse.
  for (std::size_t i = 0; i < 129; ++i) many.push_back(Partition(i, "p" + std::to_string(i), 1 * MiB + static_cast<std::int64_t>(i) * 512, 512));
  struct Case {
    const char* title;
    EmmcTarget target;
    std::vector<KernelPartition> partitions;
    std::optional<std::int64_t> device_size;
    // A part of the error text is enough; the test looks for it anywhere in the full message.
    const char* message;
  };
  // Several rows sit just past a limit. 33 * 512 is sector 33, one below the first usable one. 1
  // MiB + 63 MiB ends exactly at the 64 MiB device's end, sector 131072, which is inside the
  // device but over the backup table. The long name has 35 letters and one character outside the
  // BMP, which UTF-16 writes as two units: 37 in all, though only 36 characters.
  const std::vector<Case> cases = {
      {"129 entries", EmmcTarget::Sfdisk, many, std::nullopt, "129 partitions are more than the 128 entries"},
      {"below the first usable sector", EmmcTarget::UbootGpt, {Partition(0, "loader", 33 * 512, 512)}, std::nullopt,
       "starts at sector 33, below the first usable sector 34"},
      {"overlap", EmmcTarget::Sfdisk, {Partition(0, "a", 1 * MiB, 2 * MiB), Partition(1, "b", 2 * MiB, 1 * MiB)},
       std::nullopt, "mtd0 \"a\" and mtd1 \"b\" overlap"},
      {"after a grow partition", EmmcTarget::UbootGpt,
       {Partition(0, "a", 1 * MiB, std::nullopt), Partition(1, "b", 2 * MiB, 1 * MiB)}, std::nullopt, "overlap"},
      {"into the backup table", EmmcTarget::Sfdisk, {Partition(0, "a", 1 * MiB, 63 * MiB)}, 64 * MiB,
       "ends at sector 131072, past the last usable sector 131038"},
      {"past the end", EmmcTarget::Blkdevparts, {Partition(0, "a", 1 * MiB, 64 * MiB)}, 64 * MiB, "past the last usable"},
      {"a name of 37 UTF-16 units", EmmcTarget::Sfdisk,
       {Partition(0, std::string(35, 'n') + "\xF0\x9F\x98\x80", 1 * MiB, 512)}, std::nullopt,
       "its name takes 37 UTF-16 units, more than the 36"},
      {"a name that is not UTF-8", EmmcTarget::UbootGpt, {Partition(0, "\xff", 1 * MiB, 512)}, std::nullopt,
       "no UTF-8 text"},
      {"a quote for sfdisk", EmmcTarget::Sfdisk, {Partition(0, "a\"b", 1 * MiB, 512)}, std::nullopt, "cannot contain"},
      {"a separator for U-Boot", EmmcTarget::UbootGpt, {Partition(0, "a;b", 1 * MiB, 512)}, std::nullopt, "cannot contain"},
      {"no name for U-Boot", EmmcTarget::UbootGpt, {Partition(0, "", 1 * MiB, 512)}, std::nullopt, "has no name"},
      {"the rest without the device's size", EmmcTarget::Sfdisk, {Partition(0, "a", 1 * MiB, std::nullopt)},
       std::nullopt, "only with the device's size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const auto exported = ExportForEmmc(c.target, c.partitions, c.device_size, "mmcblk0");
    // This must be an ASSERT: the next line calls error(), which an export that succeeded does not
    // have.
    ASSERT_FALSE(exported.has_value()) << exported->text;
    EXPECT_NE(exported.error().full_text().find(c.message), std::string::npos) << exported.error().full_text();
  }
  // 128 entries fit.
  many.pop_back();
  // The same list without its last entry is accepted, which pins the limit at 128 exactly and
  // shows that nothing else in the list was refused.
  EXPECT_TRUE(ExportForEmmc(EmmcTarget::Sfdisk, many, std::nullopt, "").has_value());
}

}  // namespace
}  // namespace zonewright

#include "line_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "parameter_file.h"

namespace zonewright {
namespace {

LineCheck Check(const std::string& text, const LineCheckSettings& settings = {}) {
  const auto table = ParseParameterText(text);
  EXPECT_TRUE(table) << table.error().full_text();
  return CheckCmdline(text, table ? table->records : std::vector<PartitionRecord>{}, settings);
}

std::vector<LayoutProblemKind> Kinds(const LineCheck& check) {
  std::vector<LayoutProblemKind> kinds;
  for (const auto& problem : check.problems) kinds.push_back(problem.kind);
  return kinds;
}

// Which "mtdparts=" the kernel uses: only that key, in lower case with its "=", before any "--";
// the last one of them; and for a device, its last list in the value.
TEST(LineCheck, TheListTheKernelUses) {
  using K = LayoutProblemKind;
  using B = IgnoredBecause;
  const struct {
    const char* line;
    std::vector<LayoutProblemKind> kinds;
    std::optional<IgnoredBecause> cause;
  } cases[] = {
      {"CMDLINE:console=ttyS2 mtdparts=d:0x800@0x800(a),-@0x1000(b) rootwait", {}, std::nullopt},
      {"CMDLINE: mtdparts=\"d:0x800@0x800(a),-@0x1000(b)\" rootwait", {}, std::nullopt},
      {"CMDLINE:MTDPARTS=d:0x800@0x800(a)", {K::KernelIgnoresList}, B::NoKernelKey},
      {"CMDLINE:mtdparts =d:0x800@0x800(a)", {K::KernelIgnoresList}, B::NoKernelKey},
      {"CMDLINE:x=1 -- mtdparts=d:0x800@0x800(a)", {K::KernelIgnoresList}, B::AfterEndOfOptions},
      {"CMDLINE:mtdparts=d:0x800@0x800(a) mtdparts=d:0x400(z)", {K::KernelIgnoresList, K::KernelReadsOtherwise},
       B::LaterArgument},
      {"CMDLINE:mtdparts=d:0x800@0x800(a);d:0x400(z)", {K::KernelIgnoresList}, B::LaterDevice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto check = Check(std::string(c.line) + "\n");
    auto kinds = Kinds(check);
    // A list the kernel never reads is compared with nothing.
    kinds.erase(std::remove(kinds.begin(), kinds.end(), K::KernelReadsOtherwise), kinds.end());
    auto expected = c.kinds;
    expected.erase(std::remove(expected.begin(), expected.end(), K::KernelReadsOtherwise), expected.end());
    EXPECT_EQ(kinds, expected);
    if (c.cause) {
      EXPECT_EQ(check.problems.front().cause, *c.cause);
    }
  }
  // The later argument's list is what the kernel creates.
  const auto later = Check("CMDLINE:mtdparts=d:0x800@0x800(a) mtdparts=d:0x400(z)\n");
  ASSERT_TRUE(later.created);
  ASSERT_EQ(later.created->size(), 1u);
  EXPECT_EQ(later.created->front().name, "z");
}

TEST(LineCheck, WhatTheKernelCreatesAgainstTheListShown) {
  // The kernel's argument ends at the blank: it reads "Partition_000" of 0x800 sectors.
  const auto cut = Check("CMDLINE:mtdparts=d:0x800@0x800 (a)\n");
  EXPECT_EQ(Kinds(cut), std::vector<LayoutProblemKind>{LayoutProblemKind::KernelReadsOtherwise});
  ASSERT_TRUE(cut.created);
  EXPECT_EQ(cut.created->front().name, "Partition_000");
  // A name that holds "(" reads as the kernel reads it, to its first ")".
  EXPECT_TRUE(Kinds(Check("CMDLINE:mtdparts=d:0x800@0x800(a(b),0x800(c(d)\n")).empty());
  // Where the kernel's name ends before the list's does, the kernel refuses the value; the row's
  // name problem says so already, and the refusal is not said twice. Another device's is.
  EXPECT_TRUE(Kinds(Check("CMDLINE:mtdparts=d:0x800@0x800(a)b)\n")).empty());
  EXPECT_EQ(Kinds(Check("CMDLINE:mtdparts=d:0x800@0x800(a)b);e:1(x\n")).size(), 0u);
  EXPECT_EQ(Kinds(Check("CMDLINE:mtdparts=d:0x800@0x800(ab);e:1(x\n")),
            std::vector<LayoutProblemKind>{LayoutProblemKind::KernelRefusesList});
  // A name with balanced quotes is read whole; an odd quote swallows the rest of the line.
  EXPECT_TRUE(Kinds(Check("CMDLINE:mtdparts=d:0x800@0x800(say\"hi\") x\n")).empty());
  EXPECT_EQ(Kinds(Check("CMDLINE:mtdparts=d:0x800@0x800(say\"hi) x\n")),
            std::vector<LayoutProblemKind>{LayoutProblemKind::KernelRefusesList});
  // Every device of the value is described; the first is the list's own.
  const auto devices = Check("CMDLINE:mtdparts=d:0x800@0x800(a);nor:0x80(b),-(c)\n");
  ASSERT_EQ(devices.other_devices.size(), 1u);
  EXPECT_EQ(devices.other_devices[0].mtd_id, "nor");
  ASSERT_EQ(devices.other_devices[0].partitions.size(), 2u);
  EXPECT_EQ(devices.other_devices[0].partitions[1].offset, 0x80 * SECTOR_SIZE);
}

TEST(LineCheck, PredictionsShortOfRefusing) {
  const std::string text =
      "CMDLINE:mtdparts=d:0x800@0x800(uboot),0x801@0x1000(boot),0x800@0x1801(misc)ro,-@0x2001(data)\n"
      "CMDLINE:mtdparts=d:0x800@0x800(other)\n";
  const auto check = Check(text, {64 << 20, 128 << 10, 60});
  std::vector<std::string> seen;
  for (const auto& problem : check.problems) {
    if (problem.kind == LayoutProblemKind::EraseUnaligned)
      seen.push_back(problem.name + (problem.at_start ? " start " : " end ") + std::to_string(problem.number));
    if (problem.kind == LayoutProblemKind::CmdlineTooLong)
      seen.push_back("long " + std::to_string(problem.number) + "/" + std::to_string(problem.limit));
    if (problem.kind == LayoutProblemKind::CmdlineLinesDiffer)
      seen.push_back("lines " + std::to_string(problem.line) + "," + std::to_string(problem.other_line));
  }
  // boot ends 512 bytes past a block; misc is read-only already; data starts 512 bytes past one.
  EXPECT_EQ(seen, (std::vector<std::string>{"boot end 512", "data start 512", "long 84/60", "lines 1,2"}));
}

}  // namespace
}  // namespace zonewright

#include "layout_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "parameter_file.h"

namespace zonewright {
namespace {

constexpr std::int64_t MB = 1024 * 1024;
using Kind = LayoutProblemKind;

PartitionRecord Part(const char* name, std::int64_t offset_mb, std::int64_t size_mb, bool hide = false) {
  return {name, offset_mb * MB, size_mb < 0 ? GROW_SIZE : size_mb * MB, hide};
}

LayoutProblem One(Kind kind, std::size_t row, const char* name) {
  LayoutProblem problem = ProblemOfKind(kind);
  problem.row = row;
  problem.name = name;
  return problem;
}

LayoutProblem Pair(Kind kind, std::size_t earlier, const char* earlier_name, std::size_t row, const char* name) {
  LayoutProblem problem = One(kind, row, name);
  problem.other_row = earlier;
  problem.other_name = earlier_name;
  return problem;
}

// The rows of the window (uboot 4MB at 4 MB, misc 4MB at 8 MB, userdata growing from 12 MB) after
// the edits that lead to layouts the kernel refuses.
TEST(LayoutCheck, ListsEveryProblemOfTheVisiblePartitions) {
  const struct {
    const char* name;
    std::vector<PartitionRecord> records;
    std::vector<LayoutProblem> problems;
  } cases[] = {
      {"the loaded rows", {Part("uboot", 4, 4), Part("misc", 8, 4), Part("userdata:grow", 12, -1)}, {}},
      {"a hidden gap and a hidden partition are not checked",
       {Part("uboot", 4, 4), Part("", 8, 0, true), Part("uboot", 6, 4, true), Part("userdata", 12, -1)}, {}},
      {"insert forward on misc", {Part("uboot", 4, 4), Part("No_Name", 8, 0), Part("misc", 8, 4), Part("data", 12, -1)},
       {One(Kind::SizeZero, 1, "No_Name")}},
      {"insert backward on the last row",
       {Part("uboot", 4, 4), Part("misc", 8, 4), Part("data", 12, -1), Part("No_Name", 12, -1)},
       {One(Kind::GrowNotLast, 2, "data"), Pair(Kind::Overlap, 2, "data", 3, "No_Name")}},
      {"every row hidden", {Part("uboot", 4, 4, true), Part("data", 8, -1, true)}, {One(Kind::NoVisiblePartition, 0, "")}},
      {"no rows at all", {}, {One(Kind::NoVisiblePartition, 0, "")}},
      {"a row shown again over space given to others",
       {Part("uboot", 4, 4), Part("old", 6, 4), Part("misc", 8, 4), Part("data", 12, -1)},
       {Pair(Kind::Overlap, 0, "uboot", 1, "old"), Pair(Kind::Overlap, 1, "old", 2, "misc")}},
      {"overlaps found whatever the row order",
       {Part("late", 20, 4), Part("early", 2, 30), Part("data", 40, -1)},
       {Pair(Kind::Overlap, 0, "late", 1, "early")}},
      {"a partition inside another", {Part("big", 0, 100), Part("a", 10, 1), Part("b", 20, 1)},
       {Pair(Kind::Overlap, 0, "big", 1, "a"), Pair(Kind::Overlap, 0, "big", 2, "b")}},
      {"touching partitions do not overlap", {Part("a", 0, 4), Part("b", 4, 4), Part("c", 8, -1)}, {}},
      {"names: empty, twice, with white space",
       {Part("", 0, 1), Part("misc", 1, 1), Part("my data", 2, 1), Part("misc", 3, 1), Part("x\ty", 4, 1),
        Part("misc", 5, 1)},
       {One(Kind::EmptyName, 0, ""), Pair(Kind::DuplicateName, 1, "misc", 3, "misc"),
        Pair(Kind::DuplicateName, 1, "misc", 5, "misc"), One(Kind::NameBreaksList, 2, "my data"),
        One(Kind::NameBreaksList, 4, "x\ty")}},
      {"a name shared with a hidden row only", {Part("misc", 0, 1, true), Part("misc", 1, 1)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckLayout(c.records), c.problems);
  }
}

// The kernel's reading of a name ends at a byte it reads as white space (0xA0 too, which UTF-8
// characters hold; not 0x85), at ")" and at '"'; other characters of the list are the name's.
TEST(LayoutCheck, NamesTheKernelEndsEarlyBreakTheList) {
  const struct {
    const char* name;
    bool breaks;
  } cases[] = {
      {"学习", true},          // 习 is E4 B9 A0
      {"à", true},             // C3 A0
      {"\xC2\xA0x", true},     // U+00A0
      {"Å", false},            // C3 85: 0x85 is no space to the kernel
      {"a)b", true},
      {"a\"b", false},  // the kernel's quoting decides, on the whole line (line_check_test.cpp)
      {"a\tb", true},
      {"a\vb", true},
      {"名字", false},
      {"userdata:grow", false},
      {"a,b", false},
      {"a;b", false},
      {"a(b", false},
      {"a@b", false},
      {"Partition_000", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<LayoutProblem> expected =
        c.breaks ? std::vector<LayoutProblem>{One(Kind::NameBreaksList, 0, c.name)} : std::vector<LayoutProblem>{};
    EXPECT_EQ(CheckLayout({Part(c.name, 0, 1)}), expected);
  }
  EXPECT_TRUE(RefusedByKernel(Kind::NameBreaksList));
}

// With the device's size known, a visible partition that ends past the device's end is a problem
// the kernel accepts, cutting the partition short (or leaving it empty when it starts there); a
// grow partition takes just the rest and fits unless it starts at the end.
TEST(LayoutCheck, PartitionsPastTheEndOfTheDevice) {
  const struct {
    const char* name;
    std::vector<PartitionRecord> records;
    std::optional<std::int64_t> device_size;
    std::vector<LayoutProblem> problems;
  } cases[] = {
      {"ends at the device's end", {Part("a", 0, 4), Part("b", 4, 4)}, 8 * MB, {}},
      {"the device's size unknown", {Part("a", 0, 4), Part("b", 4, 4)}, std::nullopt, {}},
      {"ends a byte past it", {Part("a", 0, 4), Part("b", 4, 4)}, 8 * MB - 1, {One(Kind::PastDeviceEnd, 1, "b")}},
      {"starts past it, in row order after the other problems",
       {Part("a", 0, 4), Part("b", 4, 4), Part("c", 8, 0)}, 6 * MB,
       {One(Kind::SizeZero, 2, "c"), One(Kind::PastDeviceEnd, 1, "b"), One(Kind::PastDeviceEnd, 2, "c")}},
      {"a grow partition takes the rest", {Part("a", 0, 4), Part("rest", 4, -1)}, 5 * MB, {}},
      {"a grow partition starting at the end", {Part("a", 0, 4), Part("rest", 4, -1)}, 4 * MB,
       {One(Kind::PastDeviceEnd, 1, "rest")}},
      {"a hidden partition is not written", {Part("a", 0, 4), Part("old", 4, 4, true)}, 4 * MB, {}},
      {"one larger than the device", {Part("all", 0, 16)}, 8 * MB, {One(Kind::PastDeviceEnd, 0, "all")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckLayout(c.records, c.device_size), c.problems);
  }
  EXPECT_FALSE(RefusedByKernel(Kind::PastDeviceEnd));
}

TEST(LayoutCheck, TheExampleParameterFileHasNoProblem) {
  const auto table = LoadParameterFile(std::filesystem::path(ZONEWRIGHT_EXAMPLES_DIR) / "parameter.txt");
  ASSERT_TRUE(table) << table.error().full_text();
  ASSERT_FALSE(table->records.empty());
  EXPECT_EQ(CheckLayout(table->records), std::vector<LayoutProblem>{});
}

}  // namespace
}  // namespace zonewright

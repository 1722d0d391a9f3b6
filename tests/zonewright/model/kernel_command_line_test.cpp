#include "kernel_command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zonewright {
namespace {

// The kernel cuts its command line at white space outside quotes; a quote that opens an argument,
// and one right after its first "=", goes with its partner at the argument's end; "--" ends the
// kernel's own arguments.
TEST(KernelArguments, SplitAsTheKernelSplitsItsCommandLine) {
  const struct {
    const char* line;
    std::vector<std::pair<std::string, std::optional<std::string>>> arguments;
    std::vector<std::string> after_end;
  } cases[] = {
      {"console=ttyS2 mtdparts=d:1M(a) rootwait",
       {{"console", "ttyS2"}, {"mtdparts", "d:1M(a)"}, {"rootwait", std::nullopt}}, {}},
      {"  a=1 \t\n b=2  ", {{"a", "1"}, {"b", "2"}}, {}},
      {"mtdparts=\"d:1M(a b)\" x", {{"mtdparts", "d:1M(a b)"}, {"x", std::nullopt}}, {}},
      {"\"mtdparts=d:1M(a b)\"", {{"mtdparts", "d:1M(a b)"}}, {}},
      {"mtdparts=d:1M(a\"b c\")", {{"mtdparts", "d:1M(a\"b c\")"}}, {}},  // quotes inside are kept
      {"a=x=y =b", {{"a", "x=y"}, {"=b", std::nullopt}}, {}},  // an "=" first in an argument is no key's end
      {"a=1\xA0" "b=2", {{"a", "1"}, {"b", "2"}}, {}},          // the Latin-1 no-break space separates
      {"a=1 -- mtdparts=d:1M(a) x", {{"a", "1"}}, {"mtdparts=d:1M(a)", "x"}},
      {"a=\"", {{"a", ""}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto split = SplitKernelArguments(c.line);
    std::vector<std::pair<std::string, std::optional<std::string>>> got;
    for (const auto& argument : split.arguments) got.emplace_back(argument.param, argument.value);
    EXPECT_EQ(got, c.arguments);
    std::vector<std::string> after;
    for (const auto& argument : split.after_end)
      after.push_back(argument.param + (argument.value ? "=" + *argument.value : ""));
    EXPECT_EQ(after, c.after_end);
    EXPECT_EQ(split.end_of_options.has_value(), !c.after_end.empty());
  }
}

// memparse: strtoull in base 0 (no sign, no blanks, a leading 0 is octal, 64-bit wrap), then one
// suffix of K, M, G, T, P or E.
TEST(KernelNumbers, ReadAsMemparseReadsThem) {
  const struct {
    const char* text;
    std::uint64_t value;
    std::size_t length;
  } cases[] = {
      {"0x800(", 0x800, 5},   {"0X1f", 0x1f, 4},       {"2048@", 2048, 4},     {"010", 8, 3},
      {"08", 0, 1},           {"0x", 0, 1},            {"0xg", 0, 1},          {"4K", 4096, 2},
      {"1m", 1 << 20, 2},     {"1G", 1ull << 30, 2},   {"1T", 1ull << 40, 2},  {"1p", 1ull << 50, 2},
      {"1E", 1ull << 60, 2},  {"2KB", 2048, 2},        {"+0x800", 0, 0},       {" 1", 0, 0},
      {"-1", 0, 0},           {"0x4_00", 4, 3},        {"0b101", 0, 1},        {"0o7", 0, 1},
      {"\xEF\xBC\x91", 0, 0},  // a full-width digit is no digit to it
      {"18446744073709551617", 1, 20},  // past 64 bits it wraps
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto number = Memparse(c.text);
    EXPECT_EQ(number.value, c.value);
    EXPECT_EQ(number.length, c.length);
  }
}

std::string Refusal(const char* value) {
  const auto reading = ReadMtdpartsValue(value);
  return reading.refusal ? reading.refusal->message : "";
}

// Every refusal of the parser, which then creates no partition on any device.
TEST(KernelParser, RefusesTheWholeValueAsTheKernelDoes) {
  const struct {
    const char* value;
    const char* message;
  } cases[] = {
      {"d:1M(a),2M(b)", ""},
      {"d:1M(a)ro,-(b)lkslc", ""},
      {"d:1M(a),", "partition has size 0"},
      {"d:1M(a),,2M(b)", "partition has size 0"},
      {"d:0x0(a)", "partition has size 0"},
      {"d:+0x800(a)", "partition has size 0"},
      {"d:1M(a", "no closing ) found in partition name"},
      {"d:-(a),1M(b)", "no partitions allowed after a fill-up partition"},
      {"d:1M(a)rw", "bad character after partition (r)"},
      {"d:1M(a)lkro", "bad character after partition (r)"},  // the flags go ro, lk, slc only
      {"d:1M(a)slcro", "bad character after partition (r)"},
      {"d:0x4_00(a)", "bad character after partition (_)"},
      {"d:1M(a) ", "bad character after partition ( )"},
      {"nocolon", "no mtd-id"},
      {"", "no mtd-id"},
      {"d:1M(a);e:2M(b", "no closing ) found in partition name"},  // another device's list refuses all
      {"d:1M(a);nocolon", "no mtd-id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Refusal(c.value), c.message);
  }
}

TEST(KernelParser, ReadsDevicesEntriesNamesAndFlags) {
  const auto reading = ReadMtdpartsValue("spi0.0:1M(a(b),0x40@0x80,-(x:y;z)ro;nand:512K(c)slc");
  ASSERT_FALSE(reading.refusal);
  ASSERT_EQ(reading.devices.size(), 2u);
  EXPECT_EQ(reading.devices[0].mtd_id, "spi0.0");
  const auto& entries = reading.devices[0].entries;
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "a(b");  // a name runs to the first ")"
  EXPECT_EQ(entries[0].size, 1u << 20);
  EXPECT_EQ(entries[0].offset, KERNEL_OFFSET_CONTINUOUS);
  EXPECT_EQ(entries[1].name, "Partition_001");
  EXPECT_EQ(entries[1].offset, 0x80u);
  EXPECT_EQ(entries[2].name, "x:y;z");
  EXPECT_EQ(entries[2].size, KERNEL_SIZE_REMAINING);
  EXPECT_TRUE(entries[2].flags.read_only);
  EXPECT_EQ(reading.devices[1].mtd_id, "nand");
  EXPECT_TRUE(reading.devices[1].entries[0].flags.slc);
  // The mtd-id ends at the last ":" before the first "(".
  EXPECT_EQ(ReadMtdpartsValue("a:b:1M(c:d)").devices.at(0).mtd_id, "a:b");
}

// The list's numbers count sectors. On a device of known size the kernel cuts a partition that
// reaches past the end, skips one left empty (it takes no number) and disables one past the end.
TEST(KernelPartitionsCreated, TruncatedSkippedAndDisabledAtTheDevicesEnd) {
  constexpr std::uint64_t S = SECTOR_SIZE;
  const auto entries = [](std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes_and_offsets) {
    std::vector<KernelEntry> list;
    for (const auto& [size, offset] : sizes_and_offsets) list.push_back(KernelEntry{size, offset, "p", {}});
    return list;
  };
  const auto sizes = [](const std::vector<CreatedPartition>& created) {
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> got;
    for (const auto& p : created) got.emplace_back(p.offset, p.size);
    return got;
  };
  using Got = std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>>;
  const auto C = KERNEL_OFFSET_CONTINUOUS;
  const auto R = KERNEL_SIZE_REMAINING;
  EXPECT_EQ(sizes(CreatePartitions(entries({{8, C}, {8, C}, {R, C}}), std::nullopt)),
            (Got{{0, 8 * S}, {8 * S, 8 * S}, {16 * S, std::nullopt}}));
  EXPECT_EQ(sizes(CreatePartitions(entries({{8, C}, {8, C}, {R, C}}), 12 * S)), (Got{{0, 8 * S}, {8 * S, 4 * S}}));
  EXPECT_EQ(sizes(CreatePartitions(entries({{8, C}, {R, C}}), 8 * S)), (Got{{0, 8 * S}}));
  EXPECT_EQ(sizes(CreatePartitions(entries({{8, C}, {8, 8}, {4, 2}}), 8 * S)), (Got{{0, 8 * S}, {2 * S, 4 * S}}));
  const auto past = CreatePartitions(entries({{8, C}, {4, 20}, {4, C}}), 16 * S);
  ASSERT_EQ(past.size(), 2u);  // the one past the end keeps its number; the next starts at the end
  EXPECT_TRUE(past[1].out_of_reach);
  EXPECT_EQ(past[1].size, 0u);
}

// A writeable partition whose start or end is not on an erase block is made read-only.
TEST(KernelPartitionsCreated, EraseBlockMisalignment) {
  const struct {
    std::uint64_t offset;
    std::optional<std::uint64_t> size;
    bool read_only;
    std::optional<std::uint64_t> device;
    std::optional<std::pair<bool, std::uint64_t>> misaligned;
  } cases[] = {
      {0x20000, 0x20000, false, std::nullopt, std::nullopt},
      {0x20200, 0x20000, false, std::nullopt, std::pair{true, 0x200}},
      {0x20000, 0x20200, false, std::nullopt, std::pair{false, 0x200}},
      {0x20200, 0x20000, true, std::nullopt, std::nullopt},  // ro: nothing to take away
      {0x20000, std::nullopt, false, 0x100000, std::nullopt},
      {0x20000, std::nullopt, false, 0x100200, std::pair{false, 0x200}},
  };
  for (const auto& c : cases) {
    CreatedPartition partition{0, "p", c.offset, c.size, {c.read_only, false, false}, false};
    const auto got = EraseMisalignmentOf(partition, c.device, 0x20000);
    ASSERT_EQ(got.has_value(), c.misaligned.has_value());
    if (!got) continue;
    EXPECT_EQ(got->at_start, c.misaligned->first);
    EXPECT_EQ(got->remainder, c.misaligned->second);
  }
}

}  // namespace
}  // namespace zonewright

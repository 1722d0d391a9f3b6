// What the status line says about the device: the space the list takes, what is free, the rows
// past the end, and sizes as people read them.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device_usage.h"

namespace zonewright {
namespace {

constexpr std::int64_t MiB = 1024 * 1024;

PartitionRow Row(std::int64_t offset, std::int64_t size, bool hidden = false) {
  PartitionRecord record{"p", offset, size, hidden, {}};
  return RowOfRecord(record);
}

// `used` is the highest end of a row that is not hidden, not the sum of the sizes: rows at 0 and
// 60 MB with 4 and 8 MB give 68 MB. A row that grows counts up to its offset, 4 MB in the third
// case, and leaves 0 free. `free` does not go below 0 when rows pass the end.
struct UsageCase {
  const char* what;
  std::vector<PartitionRow> rows;
  std::optional<std::int64_t> device;
  std::int64_t used;
  bool grows;
  std::optional<std::int64_t> free;
  // Indices into `rows`, so the second row is 1.
  std::vector<std::size_t> past_end;
};

TEST(DeviceUsageTest, SpaceTakenAndFree) {
  const UsageCase cases[] = {
      {"no device size", {Row(4 * MiB, 4 * MiB), Row(8 * MiB, 4 * MiB)}, std::nullopt, 12 * MiB, false, std::nullopt, {}},
      {"free after the last partition", {Row(4 * MiB, 4 * MiB)}, 64 * MiB, 8 * MiB, false, 56 * MiB, {}},
      {"a partition taking the rest leaves nothing free", {Row(0, 4 * MiB), Row(4 * MiB, GROW_SIZE)}, 64 * MiB,
       4 * MiB, true, 0, {}},
      {"a hidden row takes nothing", {Row(0, 4 * MiB), Row(4 * MiB, 60 * MiB, true)}, 64 * MiB, 4 * MiB, false,
       60 * MiB, {}},
      {"past the end: nothing free, the row named", {Row(0, 4 * MiB), Row(60 * MiB, 8 * MiB)}, 64 * MiB, 68 * MiB,
       false, 0, {1}},
      {"a hidden row past the end is not written, so not marked", {Row(0, 4 * MiB), Row(60 * MiB, 8 * MiB, true)},
       64 * MiB, 4 * MiB, false, 60 * MiB, {}},
      {"exactly full", {Row(0, 64 * MiB)}, 64 * MiB, 64 * MiB, false, 0, {}},
  };
  for (const UsageCase& c : cases) {
    const DeviceUsage usage = UsageOf(c.rows, c.device);
    EXPECT_EQ(usage.used, c.used) << c.what;
    EXPECT_EQ(usage.grows, c.grows) << c.what;
    EXPECT_EQ(usage.free, c.free) << c.what;
    EXPECT_EQ(usage.past_end, c.past_end) << c.what;
  }
}

TEST(DeviceUsageTest, ReadableSizes) {
  // One decimal at most, cut off rather than rounded: 32 GB less 12 MB is about 31.988 GB and
  // shows as 31.9. TB is the last unit, so 5000 TB stays as it is. That product needs the LL,
  // because 5000 * 1024 * 1024 is more than a 32-bit int holds.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1536, "1.5 KB"},
      {8 * MiB, "8 MB"},
      {MiB - 1, "1023.9 KB"},  // rounded down, never up to a whole MB
      {32LL * 1024 * MiB - 12 * MiB, "31.9 GB"},
      {3LL * 1024 * 1024 * MiB, "3 TB"},
      {5000LL * 1024 * 1024 * MiB, "5000 TB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(ReadableSize(bytes), text) << bytes;
}

}  // namespace
}  // namespace zonewright

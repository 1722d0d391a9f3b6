/*
 * Measures the visible rows against the device and formats byte counts for reading. UsageOf takes
 * used and free space from its own pass over the rows, and the rows past the end from CheckLayout.
 * Without a device size it stops after the first pass.
 */
#include "device_usage.h"

#include <algorithm>
#include <array>

#include "layout_check.h"

namespace zonewright {

DeviceUsage UsageOf(const std::vector<PartitionRow>& rows, std::optional<std::int64_t> device_size) {
  DeviceUsage usage;
  std::vector<PartitionRecord> records;
  for (const PartitionRow& row : rows) {
    auto record = ReadRow(row);
    if (!record) continue;
    if (!record->hide) {
      if (record->size < 0) {
        usage.grows = true;
        // A negative size marks a growing partition, which counts only up to where it starts.
        usage.used = std::max(usage.used, record->offset);
      } else {
        usage.used = std::max(usage.used, record->offset + record->size);
      }
    }
  }
  if (!device_size) return usage;
  usage.free = usage.grows ? 0 : std::max<std::int64_t>(*device_size - usage.used, 0);
  // The rows as the save's check sees them, so that the list marks what the warning names.
  if (const auto all = RowsToRecords(rows)) {
    for (const LayoutProblem& problem : CheckLayout(*all, device_size)) {
      if (problem.kind == LayoutProblemKind::PastDeviceEnd) usage.past_end.push_back(problem.row);
    }
  }
  return usage;
}

std::string ReadableSize(std::int64_t bytes) {
  static constexpr std::array<const char*, 5> UNITS{"B", "KB", "MB", "GB", "TB"};
  std::size_t unit = 0;
  std::int64_t scale = 1;
  while (unit + 1 < UNITS.size() && bytes / scale >= 1024) {
    scale *= 1024;
    ++unit;
  }
  const std::int64_t whole = bytes / scale;
  // For 1536 bytes the scale is 1024 and the remainder 512; 512 * 10 / 1024 is 5, giving "1.5 KB".
  const std::int64_t tenths = (bytes % scale) * 10 / scale;
  std::string text = std::to_string(whole);
  if (tenths > 0) text += "." + std::to_string(tenths);
  return text + " " + UNITS[unit];
}

}  // namespace zonewright

#pragma once
// How much of the device the partition list takes, for the window's status line, and sizes in
// the units people read them in.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "partition_row.h"

namespace zonewright {

struct DeviceUsage {
  // From the device's start to the furthest end of a visible partition of fixed size.
  std::int64_t used = 0;
  // A visible partition takes the rest of the device.
  bool grows = false;
  // With the device's size: what lies after the partitions (0 when a partition takes the rest
  // or they reach past the end).
  std::optional<std::int64_t> free;
  // The visible rows that reach past the end of the device, in row order.
  std::vector<std::size_t> past_end;
};

// Rows that cannot be read back take no space.
DeviceUsage UsageOf(const std::vector<PartitionRow>& rows, std::optional<std::int64_t> device_size);

// A size in the largest of B, KB, MB, GB and TB (of 1024 each) that it reaches, with one decimal
// when it is not whole, rounded down: "8 MB", "31.9 GB", "512 B".
std::string ReadableSize(std::int64_t bytes);

}  // namespace zonewright

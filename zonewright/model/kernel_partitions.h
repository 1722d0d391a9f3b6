#pragma once
// The partitions the kernel creates from a partition table: the visible records in order, numbered
// as the kernel numbers them (mtd0, mtd1, ...), with the size of the partition that grows to the
// end of the device once the device's size is known.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "partition_row.h"

namespace zonewright {

struct KernelPartition {
  std::size_t mtd = 0;  // the number the kernel gives it, counted from 0
  std::size_t row = 0;  // the record it comes from, counted among all records (hidden ones included)
  std::string name;
  std::int64_t offset = 0;           // bytes
  std::optional<std::int64_t> size;  // bytes; nullopt: grows to the end of a device of unknown size
  PartitionFlags flags{};

  friend bool operator==(const KernelPartition&, const KernelPartition&) = default;
};

// The partition as messages name it: "mtd3" and its name in quotes, when it has one.
std::string NamedPartition(const KernelPartition& partition);

// The visible records as kernel partitions. With `device_size` (bytes), a grow partition takes
// the rest of the device from its offset (none when it starts at or past the end).
std::vector<KernelPartition> KernelPartitions(const std::vector<PartitionRecord>& records,
                                              std::optional<std::int64_t> device_size);

}  // namespace zonewright

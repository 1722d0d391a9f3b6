#pragma once
// The partitions the kernel creates from a partition table: the visible records in order, as
// entries of the list that Save writes, numbered as the kernel numbers them (mtd0, mtd1, ...).
// With the device's size known, the partition that grows to the end takes the rest, one that
// reaches past the end is cut short, one left empty there is skipped, and one that starts past the
// end keeps its number but is disabled (kernel_command_line.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel_command_line.h"
#include "partition_row.h"

namespace zonewright {

struct KernelPartition {
  std::size_t mtd = 0;  // the number the kernel gives it, counted from 0
  std::size_t row = 0;  // the record it comes from, counted among all records (hidden ones included)
  std::string name;
  std::int64_t offset = 0;           // bytes
  std::optional<std::int64_t> size;  // bytes; nullopt: grows to the end of a device of unknown size
  PartitionFlags flags{};
  bool out_of_reach = false;  // starts past the device's end: numbered, empty and disabled

  friend bool operator==(const KernelPartition&, const KernelPartition&) = default;
};

// The partition as messages name it: "mtd3" and its name in quotes, when it has one.
std::string NamedPartition(const KernelPartition& partition);

// The visible records as the entries of the list Save writes.
std::vector<KernelEntry> EntriesOfRecords(const std::vector<PartitionRecord>& records);

// The partitions the kernel creates from `entries` on a device of `device_size` bytes, when known;
// `rows` gives the record of each entry (by default its place).
std::vector<KernelPartition> KernelPartitionsOf(const std::vector<KernelEntry>& entries,
                                                std::optional<std::int64_t> device_size,
                                                const std::vector<std::size_t>& rows = {});

// Where the kernel makes `partition` read-only for its start or end inside an erase block of
// `erase_size` bytes (kernel_command_line.h); nullopt when it stays as it is.
std::optional<EraseMisalignment> EraseMisalignmentOf(const KernelPartition& partition,
                                                     std::optional<std::int64_t> device_size,
                                                     std::int64_t erase_size);

// The partitions the kernel creates from the visible records.
std::vector<KernelPartition> KernelPartitions(const std::vector<PartitionRecord>& records,
                                              std::optional<std::int64_t> device_size);

}  // namespace zonewright

#include "kernel_partitions.h"

#include <algorithm>

#include "message_text.h"

namespace zonewright {

std::string NamedPartition(const KernelPartition& partition) {
  const std::string mtd = "mtd" + std::to_string(partition.mtd);
  return partition.name.empty() ? mtd : mtd + " \"" + qv::escape_for_message(partition.name) + "\"";
}

std::vector<KernelPartition> KernelPartitions(const std::vector<PartitionRecord>& records,
                                              std::optional<std::int64_t> device_size) {
  std::vector<KernelPartition> partitions;
  for (std::size_t row = 0; row < records.size(); ++row) {
    const PartitionRecord& record = records[row];
    if (record.hide) continue;
    KernelPartition partition{partitions.size(), row, record.name, record.offset, record.size, record.flags};
    if (record.size < 0) {
      partition.size = device_size ? std::optional(std::max<std::int64_t>(*device_size - record.offset, 0))
                                   : std::nullopt;
    }
    partitions.push_back(std::move(partition));
  }
  return partitions;
}

}  // namespace zonewright

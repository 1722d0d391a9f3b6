/*
 * Works out which partitions the kernel makes from a table, translating between the signed numbers
 * of the records and the unsigned ones of the kernel model. KernelPartitions chains the steps:
 * visible records become entries, CreatePartitions turns those into partitions, and each result is
 * tied back to the record it came from. EraseMisalignmentOf goes the other way, rebuilding the
 * model's form of one partition to ask about its erase blocks.
 */
#include "kernel_partitions.h"

#include "message_text.h"

namespace zonewright {

std::string NamedPartition(const KernelPartition& partition) {
  const std::string mtd = "mtd" + std::to_string(partition.mtd);
  return partition.name.empty() ? mtd : mtd + " " + qv::quoted_for_message(partition.name);
}

std::vector<KernelEntry> EntriesOfRecords(const std::vector<PartitionRecord>& records) {
  std::vector<KernelEntry> entries;
  for (const auto& record : records) {
    if (record.hide) continue;
    // As Save writes them: whole sectors.
    const auto size = record.size < 0 ? KERNEL_SIZE_REMAINING : static_cast<std::uint64_t>(record.size / SECTOR_SIZE);
    const auto offset = static_cast<std::uint64_t>(record.offset / SECTOR_SIZE);
    entries.push_back(KernelEntry{size, offset, record.name, record.flags});
  }
  return entries;
}

std::vector<KernelPartition> KernelPartitionsOf(const std::vector<KernelEntry>& entries,
                                                std::optional<std::int64_t> device_size,
                                                const std::vector<std::size_t>& rows) {
  std::optional<std::uint64_t> device;
  if (device_size) device = static_cast<std::uint64_t>(*device_size);
  std::vector<KernelPartition> partitions;
  for (const auto& created : CreatePartitions(entries, device)) {
    KernelPartition partition;
    // The count so far is the next number, so an entry for which CreatePartitions returns nothing
    // uses up no mtd number.
    partition.mtd = partitions.size();
    // Hidden records shift entries against rows: with row 0 hidden, rows is {1, 2} and entry 0
    // belongs to row 1. An entry beyond rows stands for itself.
    partition.row = created.entry < rows.size() ? rows[created.entry] : created.entry;
    partition.name = created.name;
    partition.offset = static_cast<std::int64_t>(created.offset);
    if (created.size) partition.size = static_cast<std::int64_t>(*created.size);
    partition.flags = created.flags;
    partition.out_of_reach = created.out_of_reach;
    partitions.push_back(std::move(partition));
  }
  return partitions;
}

std::optional<EraseMisalignment> EraseMisalignmentOf(const KernelPartition& partition,
                                                     std::optional<std::int64_t> device_size,
                                                     std::int64_t erase_size) {
  // Without a positive erase size there are no blocks to compare with.
  if (erase_size <= 0) return std::nullopt;
  CreatedPartition created;
  created.offset = static_cast<std::uint64_t>(partition.offset);
  if (partition.size) created.size = static_cast<std::uint64_t>(*partition.size);
  created.flags = partition.flags;
  created.out_of_reach = partition.out_of_reach;
  std::optional<std::uint64_t> device;
  if (device_size) device = static_cast<std::uint64_t>(*device_size);
  return EraseMisalignmentOf(created, device, static_cast<std::uint64_t>(erase_size));
}

std::vector<KernelPartition> KernelPartitions(const std::vector<PartitionRecord>& records,
                                              std::optional<std::int64_t> device_size) {
  std::vector<std::size_t> rows;
  for (std::size_t row = 0; row < records.size(); ++row) {
    // Must skip the same records as EntriesOfRecords, in the same order, or rows would name the
    // wrong records.
    if (!records[row].hide) rows.push_back(row);
  }
  return KernelPartitionsOf(EntriesOfRecords(records), device_size, rows);
}

}  // namespace zonewright

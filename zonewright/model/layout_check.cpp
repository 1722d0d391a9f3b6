/*
 * Finds the problems among the visible partitions of a layout and returns them as a list.
 * CheckLayout first gathers the visible records with their row numbers, then makes one pass per
 * kind of problem, so the order of the passes is the order of the result. Overlaps works on a copy
 * sorted by offset, while the other passes keep row order. The gathered entries point into the
 * caller's records, but the problems copy the names, so the result stands on its own.
 */
#include "layout_check.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "mtdparts.h"

namespace zonewright {
namespace {

constexpr std::int64_t INT64_LIMIT = std::numeric_limits<std::int64_t>::max();

struct Visible {
  std::size_t row;
  const PartitionRecord* record;
};

// A grow partition reaches the end of the device, whatever lies after it.
std::int64_t EndOf(const PartitionRecord& record) {
  // Comparing with the room left above the offset avoids adding first, as the sum could overflow;
  // an end too large for the type counts as the largest one.
  if (record.size < 0 || record.size > INT64_LIMIT - record.offset) return INT64_LIMIT;
  return record.offset + record.size;
}

// The kernel leaves a partition that starts at or past the device's end empty and cuts one that
// ends past it short; a grow partition that starts inside it takes just the rest.
bool EndsPastDevice(const PartitionRecord& record, std::int64_t device_size) {
  // On a device of 100 bytes, offset 80 with size 30 is past the end as 30 > 20, while size 20
  // just fits. The offset is tested first, so the room left is above 0 in the second test.
  return record.offset >= device_size || (record.size >= 0 && record.size > device_size - record.offset);
}

LayoutProblem ProblemOf(LayoutProblemKind kind, const Visible& partition) {
  LayoutProblem problem = ProblemOfKind(kind);
  problem.row = partition.row;
  problem.name = partition.record->name;
  return problem;
}

LayoutProblem PairProblem(LayoutProblemKind kind, const Visible& earlier, const Visible& later) {
  LayoutProblem problem = ProblemOfKind(kind);
  problem.row = later.row;
  problem.other_row = earlier.row;
  problem.name = later.record->name;
  problem.other_name = earlier.record->name;
  return problem;
}

// Partitions in offset order: each one that starts before the farthest end so far overlaps the
// partition that reaches there, so every overlapping partition is named at least once without
// comparing every pair. Empty partitions hold no data and overlap nothing.
std::vector<LayoutProblem> Overlaps(const std::vector<Visible>& visible) {
  std::vector<Visible> by_offset;
  for (const auto& partition : visible) {
    if (partition.record->size != 0) by_offset.push_back(partition);
  }
  std::stable_sort(by_offset.begin(), by_offset.end(),
                   [](const Visible& a, const Visible& b) { return a.record->offset < b.record->offset; });
  std::vector<LayoutProblem> problems;
  const Visible* farthest = nullptr;
  for (const auto& partition : by_offset) {
    if (farthest != nullptr && partition.record->offset < EndOf(*farthest->record)) {
      // Offset order need not be row order. The pair is reported under its later row, so row 0 at
      // offset 50 inside row 1 at offset 0 gives row 1, with row 0 as the other.
      const bool in_row_order = farthest->row < partition.row;
      problems.push_back(in_row_order ? PairProblem(LayoutProblemKind::Overlap, *farthest, partition)
                                      : PairProblem(LayoutProblemKind::Overlap, partition, *farthest));
    }
    // With offsets 0, 10 and 50 and ends 100, 20 and 60, the first partition stays the farthest,
    // so both others are paired with it. On a tie the earlier one stays.
    if (farthest == nullptr || EndOf(*partition.record) > EndOf(*farthest->record)) farthest = &partition;
  }
  std::stable_sort(problems.begin(), problems.end(),
                   [](const LayoutProblem& a, const LayoutProblem& b) { return a.row < b.row; });
  return problems;
}

}  // namespace

LayoutProblem ProblemOfKind(LayoutProblemKind kind) {
  LayoutProblem problem{};
  problem.kind = kind;
  return problem;
}

bool RefusedByKernel(LayoutProblemKind kind) {
  switch (kind) {
    case LayoutProblemKind::NoVisiblePartition:
    case LayoutProblemKind::SizeZero:
    case LayoutProblemKind::GrowNotLast:
    case LayoutProblemKind::NameBreaksList:
    case LayoutProblemKind::KernelRefusesList:
    case LayoutProblemKind::KernelIgnoresList: return true;
    case LayoutProblemKind::KernelReadsOtherwise:
    case LayoutProblemKind::EraseUnaligned:
    case LayoutProblemKind::CmdlineTooLong:
    case LayoutProblemKind::CmdlineLinesDiffer:
    case LayoutProblemKind::Overlap:
    case LayoutProblemKind::EmptyName:
    case LayoutProblemKind::DuplicateName:
    case LayoutProblemKind::PastDeviceEnd: return false;
  }
  // Reached only by a value outside the enumerators, which counts as refused.
  return true;
}

std::vector<LayoutProblem> CheckLayout(const std::vector<PartitionRecord>& records,
                                       std::optional<std::int64_t> device_size) {
  std::vector<Visible> visible;
  for (std::size_t row = 0; row < records.size(); ++row) {
    if (!records[row].hide) visible.push_back(Visible{row, &records[row]});
  }
  if (visible.empty()) return {ProblemOfKind(LayoutProblemKind::NoVisiblePartition)};

  std::vector<LayoutProblem> problems;
  for (const auto& partition : visible) {
    if (partition.record->size == 0) problems.push_back(ProblemOf(LayoutProblemKind::SizeZero, partition));
  }
  // Just the last visible partition may grow; hidden rows after it do not count.
  for (std::size_t i = 0; i + 1 < visible.size(); ++i) {
    if (visible[i].record->size < 0) problems.push_back(ProblemOf(LayoutProblemKind::GrowNotLast, visible[i]));
  }
  const auto overlaps = Overlaps(visible);
  problems.insert(problems.end(), overlaps.begin(), overlaps.end());
  for (const auto& partition : visible) {
    if (partition.record->name.empty()) problems.push_back(ProblemOf(LayoutProblemKind::EmptyName, partition));
  }
  std::unordered_map<std::string_view, const Visible*> first_with_name;
  for (const auto& partition : visible) {
    if (partition.record->name.empty()) continue;
    // emplace keeps the first holder of a name, so rows 0, 1 and 2 with one name give the pairs 0
    // and 1, and 0 and 2. The keys are views of the names in records.
    const auto [first, inserted] = first_with_name.emplace(partition.record->name, &partition);
    if (!inserted) problems.push_back(PairProblem(LayoutProblemKind::DuplicateName, *first->second, partition));
  }
  for (const auto& partition : visible) {
    if (NameBreakAt(partition.record->name) != std::string_view::npos)
      problems.push_back(ProblemOf(LayoutProblemKind::NameBreaksList, partition));
  }
  if (device_size) {
    for (const auto& partition : visible) {
      if (EndsPastDevice(*partition.record, *device_size))
        problems.push_back(ProblemOf(LayoutProblemKind::PastDeviceEnd, partition));
    }
  }
  return problems;
}

}  // namespace zonewright

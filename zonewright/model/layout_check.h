#pragma once
// The check of a partition layout before it is written: what the kernel's mtdparts parser would
// refuse as a whole (the board then boots without any partition), and what it accepts without a
// word although data is then shared, mislabelled or cut short.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "partition_row.h"

namespace zonewright {

enum class LayoutProblemKind {
  NoVisiblePartition,   // an empty list: the kernel refuses it
  SizeZero,             // "partition has size 0"
  GrowNotLast,          // "no partitions allowed after a fill-up partition"
  Overlap,              // two visible partitions share space
  EmptyName,            // "()" names no partition
  DuplicateName,        // two visible partitions with one name
  NameBreaksList,       // a byte at which the kernel ends the name (white space, ")", '"'):
                        // "no closing ) found" or "bad character after partition"
  PastDeviceEnd,        // a partition ends past the end of the device: the kernel cuts it short
                        // there, or leaves it empty when it starts there
};

// One problem, naming the rows (counted from 0 among all rows, hidden ones included) it concerns.
struct LayoutProblem {
  LayoutProblemKind kind;
  std::size_t row = 0;
  std::size_t other_row = 0;  // Overlap and DuplicateName: the earlier row of the pair
  std::string name;           // the name of `row`
  std::string other_name;     // the name of `other_row`

  friend bool operator==(const LayoutProblem&, const LayoutProblem&) = default;
};

// Whether the kernel refuses the whole list for a problem of this kind, so that the board starts
// with no partitions; the other kinds are accepted by the kernel but lose or mislabel data.
bool RefusedByKernel(LayoutProblemKind kind);

// Every problem of the visible records (hidden ones are not written and are not checked), in row
// order within each kind, the kinds in the order of LayoutProblemKind. The device's end is checked
// only when its size (bytes) is known.
std::vector<LayoutProblem> CheckLayout(const std::vector<PartitionRecord>& records,
                                       std::optional<std::int64_t> device_size = std::nullopt);

}  // namespace zonewright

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
                        // there, skips it when it starts at the end, or disables it past the end
  // What the kernel does with the CMDLINE line itself (line_check.h):
  KernelRefusesList,    // its parser refuses the whole value (`detail`: the kernel's own words)
  KernelIgnoresList,    // it never uses this list (`cause`)
  KernelReadsOtherwise, // it creates other partitions than the list shows (`detail`)
  EraseUnaligned,       // a writeable partition starts or ends inside an erase block: the kernel
                        // makes it read-only (`number`: bytes past the block; `at_start`)
  CmdlineTooLong,       // the command line is longer than the bootloader passes on (`number`: its
                        // length, `other_number`: the list's, `limit`)
  CmdlineLinesDiffer,   // another CMDLINE line holds another list, which Save replaces (`line`,
                        // `other_line`: the lines, counted from 1)
};

// Why the kernel never uses a list.
enum class IgnoredBecause {
  NoKernelKey,       // the list is in no argument that starts with "mtdparts=" (`detail`: its key)
  AfterEndOfOptions, // it stands after "--", where the kernel's own arguments end
  LaterArgument,     // a later "mtdparts=" argument replaces it
  LaterDevice,       // a later list for the same device (`detail`: its mtd-id) replaces it
};

// One problem, naming the rows (counted from 0 among all rows, hidden ones included) it concerns.
struct LayoutProblem {
  LayoutProblemKind kind;
  std::size_t row = 0;
  std::size_t other_row = 0;  // Overlap and DuplicateName: the earlier row of the pair
  std::string name;           // the name of `row`
  std::string other_name;     // the name of `other_row`
  // What the kinds of the line's problems carry beyond rows (see each kind).
  std::string detail;
  IgnoredBecause cause = IgnoredBecause::NoKernelKey;
  bool at_start = false;
  std::uint64_t number = 0;
  std::uint64_t other_number = 0;
  std::uint64_t limit = 0;
  std::size_t line = 0;
  std::size_t other_line = 0;

  friend bool operator==(const LayoutProblem&, const LayoutProblem&) = default;
};

// A problem of `kind` with nothing else set.
LayoutProblem ProblemOfKind(LayoutProblemKind kind);

// Whether the kernel refuses the whole list for a problem of this kind, so that the board starts
// with no partitions; the other kinds are accepted by the kernel but lose or mislabel data.
bool RefusedByKernel(LayoutProblemKind kind);

// Every problem of the visible records (hidden ones are not written and are not checked), in row
// order within each kind, the kinds in the order of LayoutProblemKind. The device's end is checked
// only when its size (bytes) is known.
std::vector<LayoutProblem> CheckLayout(const std::vector<PartitionRecord>& records,
                                       std::optional<std::int64_t> device_size = std::nullopt);

}  // namespace zonewright

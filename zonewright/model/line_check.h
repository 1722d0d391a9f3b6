#pragma once
// What the board's kernel does with the CMDLINE line of a parameter file, held against what the
// list shows: whether it uses the list at all, refuses it, or reads other partitions from it; and
// what it does short of refusing (partitions forced read-only by the erase block, a command line
// longer than the bootloader passes on, other CMDLINE lines that a save overwrites). The window's
// Save check and the command line's check both ask this, over the same reading of the file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel_partitions.h"
#include "layout_check.h"
#include "partition_row.h"

namespace zonewright {

struct LineCheckSettings {
  std::optional<std::int64_t> device_size;  // bytes
  std::optional<std::int64_t> erase_size;   // bytes
  std::optional<std::size_t> cmdline_max;   // bytes the bootloader passes on

  friend bool operator==(const LineCheckSettings&, const LineCheckSettings&) = default;
};

// A device of the value after the first, as the kernel reads it.
struct OtherDevice {
  std::string mtd_id;
  std::vector<KernelPartition> partitions;  // numbered within the device, from 0
};

struct LineCheck {
  std::vector<LayoutProblem> problems;  // the line's kinds of LayoutProblemKind only
  // The partitions the kernel creates for the list's device; nullopt when it creates none from
  // the line (it refuses the value or finds no "mtdparts=" it takes).
  std::optional<std::vector<KernelPartition>> created;
  std::vector<OtherDevice> other_devices;
};

// Checks the first CMDLINE line of `text` against `records`, the list as it is shown (read from
// that line, or about to be written into it). `earlier_text`, when given, is the file before a
// save: its CMDLINE lines are the ones a save overwrites.
LineCheck CheckCmdline(std::string_view text, const std::vector<PartitionRecord>& records,
                       const LineCheckSettings& settings, std::optional<std::string_view> earlier_text = std::nullopt);

}  // namespace zonewright

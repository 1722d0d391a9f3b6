#pragma once
// The partitions as a device-tree node of Linux's "fixed-partitions" binding, to be placed inside
// the node of the flash device: one "partition@OFFSET" child per partition with its label, its
// reg (offset and size) and the properties of its flags (read-only, lock, slc-mode), numbers in
// hexadecimal. Offsets and sizes take two cells when any of them does not fit 32 bits.
#include <string>
#include <string_view>
#include <vector>

#include "kernel_partitions.h"
#include "result.h"

namespace zonewright {

// The "partitions { ... };" node, ending with a line feed. Fails when a partition's size is not
// known (it grows to the end of a device whose size is not given), or when two partitions start at
// one offset, as their nodes would have one name.
qv::result<std::string> FixedPartitionsNode(const std::vector<KernelPartition>& partitions);

// `text` as a device-tree string literal, quotes included: '"' and '\' escaped, control bytes as
// \xHH, every other byte (UTF-8 included) as it is.
std::string DeviceTreeString(std::string_view text);

}  // namespace zonewright

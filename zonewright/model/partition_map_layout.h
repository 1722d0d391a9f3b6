#pragma once
// Where each row of the partition list sits on the map of the partitions: a strip of blocks in
// row order, each as wide as its share of the strip, and what marks each block carries.
//
// The scale is linear with a minimum width. A block twice as large is drawn twice as wide, so the
// map answers "where does the space go" truthfully; a logarithmic scale would draw a 1 GB
// partition barely wider than a 32 MB one. The minimum width keeps a partition of a few sectors
// (and an empty one) visible and clickable; the blocks that get it take their width from the
// others in proportion to their sizes.
//
// Once the device's size is known, the strip spans the device: the space before the first row and
// after the last one stays empty, the partition that grows to the end is as wide as the rest of
// the device, and the part of a partition that lies past the device's end is marked as such.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "partition_row.h"

namespace zonewright {

// Widths in pixels.
struct MapScale {
  int width = 0;       // the whole strip
  int min_block = 0;   // the narrowest block
  int grow_block = 0;  // a partition that grows to the end of the device, whose size is not known
  std::optional<std::int64_t> device_size;  // bytes, when known: the strip then spans the device
  std::optional<std::int64_t> erase_size;   // bytes, when known: blocks the kernel makes read-only
};

struct MapBlock {
  std::size_t row = 0;
  int x = 0;
  int width = 0;
  std::string name;                       // column 0 of the row
  std::optional<PartitionRecord> record;  // nullopt when the row cannot be read back
  bool hidden = false;                    // left out when saving
  bool gap = false;                       // a hidden row without a name: space between partitions
  bool grow = false;                      // takes the rest of the device
  bool overlaps = false;                  // a visible partition that shares space with another one
  bool forced_read_only = false;          // starts or ends inside an erase block: the kernel makes
                                          // it read-only
  int past_end = 0;  // pixels at the block's right end that lie past the end of the device

  friend bool operator==(const MapBlock&, const MapBlock&) = default;
};

// One block per row, in row order, side by side from x = 0 to `scale.width` (from where the first
// row starts on the device, when its size is known). When the strip is too narrow for every
// block's minimum, all blocks get the same width.
std::vector<MapBlock> LayOutMap(const std::vector<PartitionRow>& rows, const MapScale& scale);

// The row of the block under `x`, if any.
std::optional<std::size_t> RowAtX(const std::vector<MapBlock>& blocks, int x);

}  // namespace zonewright

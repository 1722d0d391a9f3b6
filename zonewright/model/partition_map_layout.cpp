#include "partition_map_layout.h"

#include <algorithm>
#include <cmath>

#include "kernel_partitions.h"
#include "layout_check.h"

namespace zonewright {
namespace {

// Rows that cannot be read back still get a block; as hidden records they take no part in the
// overlap check, and their row numbers stay those of the list.
std::vector<PartitionRecord> RecordsForCheck(const std::vector<MapBlock>& blocks) {
  std::vector<PartitionRecord> records;
  records.reserve(blocks.size());
  for (const MapBlock& block : blocks) {
    records.push_back(block.record.value_or(PartitionRecord{{}, 0, 0, true}));
  }
  return records;
}

void MarkOverlaps(std::vector<MapBlock>& blocks) {
  for (const LayoutProblem& problem : CheckLayout(RecordsForCheck(blocks))) {
    if (problem.kind == LayoutProblemKind::Overlap) {
      blocks[problem.row].overlaps = true;
      blocks[problem.other_row].overlaps = true;
    }
  }
}

// The blocks of partitions that the kernel makes read-only for where they lie against the erase
// blocks, as the kernel would create them from the rows.
void MarkForcedReadOnly(std::vector<MapBlock>& blocks, const MapScale& scale) {
  if (!scale.erase_size) return;
  for (const auto& partition : KernelPartitions(RecordsForCheck(blocks), scale.device_size)) {
    if (EraseMisalignmentOf(partition, scale.device_size, *scale.erase_size)) blocks[partition.row].forced_read_only = true;
  }
}

// What a piece of the strip takes of it: a fixed width, or a share in proportion to its bytes
// that is never narrower than `min`. The pieces are the blocks and, on a device of known size, the
// empty space before the first row and after the last one.
struct Share {
  std::optional<double> fixed;
  double bytes = 0.0;
  double min = 0.0;
  std::optional<std::size_t> block;  // none for empty space
};

// The bytes of a partition on the strip: a grow partition takes the rest of the device, when its
// size is known, and nothing when it starts past the end.
std::optional<std::int64_t> BytesOf(const MapBlock& block, const MapScale& scale) {
  if (!block.record) return std::nullopt;
  if (!block.grow) return block.record->size;
  if (!scale.device_size) return std::nullopt;
  return std::max<std::int64_t>(*scale.device_size - block.record->offset, 0);
}

// A block that does not follow its size (a grow partition of unknown size, an empty one, one whose
// size is unknown) has a fixed width.
Share ShareOf(const MapBlock& block, std::size_t index, const MapScale& scale) {
  const double min = scale.min_block;
  const auto bytes = BytesOf(block, scale);
  if (!bytes && block.grow) return Share{std::max<double>(scale.grow_block, min), 0.0, min, index};
  if (!bytes || *bytes == 0) return Share{min, 0.0, min, index};
  return Share{std::nullopt, static_cast<double>(*bytes), min, index};
}

std::vector<Share> SharesOf(const std::vector<MapBlock>& blocks, const MapScale& scale) {
  std::vector<Share> shares;
  for (std::size_t i = 0; i < blocks.size(); ++i) shares.push_back(ShareOf(blocks[i], i, scale));
  if (!scale.device_size || blocks.empty()) return shares;
  const double lead = blocks.front().record ? static_cast<double>(blocks.front().record->offset) : 0.0;
  double used = lead;
  for (const Share& share : shares) used += share.bytes;
  const double rest = static_cast<double>(*scale.device_size) - used;
  if (lead > 0) shares.insert(shares.begin(), Share{std::nullopt, lead, 0.0, std::nullopt});
  if (rest > 0) shares.push_back(Share{std::nullopt, rest, 0.0, std::nullopt});
  return shares;
}

// When the strip is too narrow for every minimum, the blocks share it equally and empty space gets
// none.
std::vector<double> EqualWidths(const std::vector<Share>& shares, int width, std::size_t blocks) {
  const double equal = blocks == 0 ? 0.0 : static_cast<double>(width) / static_cast<double>(blocks);
  std::vector<double> widths;
  for (const Share& share : shares) widths.push_back(share.block ? equal : 0.0);
  return widths;
}

std::vector<double> Widths(const std::vector<Share>& shares, int width, std::size_t blocks) {
  std::vector<double> widths(shares.size(), 0.0);
  double available = width;
  double minimums = 0.0;
  double total = 0.0;
  std::vector<std::size_t> raisable;
  std::vector<std::size_t> proportional;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    if (shares[i].fixed) {
      widths[i] = *shares[i].fixed;
      available -= *shares[i].fixed;
      continue;
    }
    proportional.push_back(i);
    total += shares[i].bytes;
    minimums += shares[i].min;
    if (shares[i].min > 0) raisable.push_back(i);
  }
  if (available < minimums) return EqualWidths(shares, width, blocks);
  std::stable_sort(raisable.begin(), raisable.end(),
                   [&](std::size_t a, std::size_t b) { return shares[a].bytes < shares[b].bytes; });
  // Smallest first: each block raised to the minimum narrows the share of the rest, so once a
  // block keeps its proportional width every larger one does too.
  std::vector<bool> raised(shares.size(), false);
  for (const std::size_t i : raisable) {
    if (available * shares[i].bytes / total >= shares[i].min) break;
    widths[i] = shares[i].min;
    raised[i] = true;
    available -= shares[i].min;
    total -= shares[i].bytes;
  }
  for (const std::size_t i : proportional) {
    if (!raised[i]) widths[i] = available * shares[i].bytes / total;
  }
  return widths;
}

// Edges rounded from the running sum, so the pieces fill the strip exactly and each is within a
// pixel of its share.
void PlaceBlocks(std::vector<MapBlock>& blocks, const std::vector<Share>& shares, const std::vector<double>& widths) {
  double edge = 0.0;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    const auto left = static_cast<int>(std::lround(edge));
    edge += widths[i];
    if (!shares[i].block) continue;
    MapBlock& block = blocks[*shares[i].block];
    block.x = left;
    block.width = std::max(0, static_cast<int>(std::lround(edge)) - left);
  }
}

// The pixels of a block that lie past the device's end: all of a partition that starts at or past
// it, the part beyond it of one that ends beyond it.
int PastEndWidth(const MapBlock& block, const MapScale& scale) {
  if (!scale.device_size || !block.record) return 0;
  const std::int64_t room = *scale.device_size - block.record->offset;  // from its start to the device's end
  if (room <= 0) return block.width;
  const auto bytes = BytesOf(block, scale);
  if (!bytes || *bytes <= room) return 0;
  const double past = static_cast<double>(*bytes - room) / static_cast<double>(*bytes);
  return static_cast<int>(std::lround(block.width * past));
}

}  // namespace

std::vector<MapBlock> LayOutMap(const std::vector<PartitionRow>& rows, const MapScale& scale) {
  std::vector<MapBlock> blocks;
  blocks.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    MapBlock block;
    block.row = i;
    block.name = rows[i].columns[COLUMN_NAME];
    if (auto record = ReadRow(rows[i])) block.record = std::move(*record);
    block.hidden = rows[i].Hidden();
    block.gap = block.hidden && block.name.empty();
    block.grow = block.record && block.record->size < 0;
    blocks.push_back(std::move(block));
  }
  MarkOverlaps(blocks);
  MarkForcedReadOnly(blocks, scale);
  if (scale.width <= 0) return blocks;
  const auto shares = SharesOf(blocks, scale);
  PlaceBlocks(blocks, shares, Widths(shares, scale.width, blocks.size()));
  for (MapBlock& block : blocks) block.past_end = PastEndWidth(block, scale);
  return blocks;
}

std::optional<std::size_t> RowAtX(const std::vector<MapBlock>& blocks, int x) {
  const auto after = std::upper_bound(blocks.begin(), blocks.end(), x,
                                      [](int value, const MapBlock& block) { return value < block.x; });
  for (auto block = after; block != blocks.begin();) {
    --block;
    if (x < block->x + block->width) return block->row;
    if (block->width > 0) break;
  }
  return std::nullopt;
}

}  // namespace zonewright

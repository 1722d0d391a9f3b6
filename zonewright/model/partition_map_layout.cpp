#include "partition_map_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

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

// The width of a block that does not follow its size: a grow partition, an empty one, or one
// whose size is unknown.
std::optional<double> FixedWidth(const MapBlock& block, const MapScale& scale) {
  if (!block.record) return scale.min_block;
  if (block.grow) return std::max(scale.grow_block, scale.min_block);
  if (block.record->size == 0) return scale.min_block;
  return std::nullopt;
}

std::vector<double> Widths(const std::vector<MapBlock>& blocks, const MapScale& scale) {
  const double equal = blocks.empty() ? 0.0 : static_cast<double>(scale.width) / static_cast<double>(blocks.size());
  std::vector<double> widths(blocks.size(), equal);
  double available = scale.width;
  std::vector<std::size_t> proportional;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (const auto fixed = FixedWidth(blocks[i], scale)) {
      widths[i] = *fixed;
      available -= *fixed;
    } else {
      proportional.push_back(i);
    }
  }
  if (available < static_cast<double>(scale.min_block) * static_cast<double>(proportional.size())) {
    return std::vector<double>(blocks.size(), equal);
  }
  const auto size_of = [&](std::size_t i) { return static_cast<double>(blocks[i].record->size); };
  std::stable_sort(proportional.begin(), proportional.end(),
                   [&](std::size_t a, std::size_t b) { return size_of(a) < size_of(b); });
  double total = std::accumulate(proportional.begin(), proportional.end(), 0.0,
                                 [&](double sum, std::size_t i) { return sum + size_of(i); });
  // Smallest first: each block raised to the minimum narrows the share of the rest, so once a
  // block keeps its proportional width every larger one does too.
  auto next = proportional.begin();
  for (; next != proportional.end() && available * size_of(*next) / total < scale.min_block; ++next) {
    widths[*next] = scale.min_block;
    available -= scale.min_block;
    total -= size_of(*next);
  }
  for (; next != proportional.end(); ++next) {
    widths[*next] = available * size_of(*next) / total;
  }
  return widths;
}

// Edges rounded from the running sum, so the blocks fill the strip exactly and each is within a
// pixel of its share.
void PlaceBlocks(std::vector<MapBlock>& blocks, const std::vector<double>& widths) {
  double edge = 0.0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto left = static_cast<int>(std::lround(edge));
    edge += widths[i];
    blocks[i].x = left;
    blocks[i].width = std::max(0, static_cast<int>(std::lround(edge)) - left);
  }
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
  if (scale.width > 0) PlaceBlocks(blocks, Widths(blocks, scale));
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

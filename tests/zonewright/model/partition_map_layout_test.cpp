#include "partition_map_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zonewright {
namespace {

constexpr std::int64_t MB = 1024 * 1024;

PartitionRow Row(const char* name, std::int64_t offset, std::int64_t size, bool hide = false) {
  return RowOfRecord(PartitionRecord{name, offset, size, hide});
}

struct Geometry {
  std::size_t row;
  int x;
  int width;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

std::vector<Geometry> GeometryOf(const std::vector<MapBlock>& blocks) {
  std::vector<Geometry> geometry;
  for (const MapBlock& block : blocks) geometry.push_back({block.row, block.x, block.width});
  return geometry;
}

void PrintTo(const Geometry& g, std::ostream* out) { *out << "row " << g.row << " at " << g.x << " width " << g.width; }

TEST(PartitionMapLayout, BlocksFollowTheRowsAndTheirSizesWithAMinimumWidth) {
  const MapScale scale{600, 10, 100, std::nullopt, std::nullopt};
  const struct {
    const char* name;
    std::vector<PartitionRow> rows;
    std::vector<Geometry> blocks;
  } cases[] = {
      // 490 pixels shared 64 : 128 : 256 once the 1 MB partition has its minimum and the growing
      // one its fixed width.
      {"proportional, minimum, grow",
       {Row("tiny", 0, 1 * MB), Row("b", MB, 64 * MB), Row("c", 65 * MB, 128 * MB), Row("d", 193 * MB, 256 * MB),
        Row("rest", 449 * MB, GROW_SIZE)},
       {{0, 0, 10}, {1, 10, 70}, {2, 80, 140}, {3, 220, 280}, {4, 500, 100}}},
      {"an empty partition gets the minimum",
       {Row("a", 0, 0), Row("b", 0, 4 * MB), Row("c", 4 * MB, 4 * MB)},
       {{0, 0, 10}, {1, 10, 295}, {2, 305, 295}}},
      {"rows in list order, not offset order",
       {Row("late", 100 * MB, 30 * MB), Row("early", 0, 10 * MB)},
       {{0, 0, 450}, {1, 450, 150}}},
      // Raising the five small blocks to the minimum narrows the share of the rest, until the
      // 1 MB partition, 10.2 pixels wide at first, needs the minimum too.
      {"the minimum spreads",
       {Row("a", 0, 1024), Row("b", 0, 1024), Row("c", 0, 1024), Row("d", 0, 1024), Row("e", 0, 1024),
        Row("f", 0, 1 * MB), Row("g", 0, 58 * MB)},
       {{0, 0, 10}, {1, 10, 10}, {2, 20, 10}, {3, 30, 10}, {4, 40, 10}, {5, 50, 10}, {6, 60, 540}}},
      {"too narrow for every minimum: equal widths",
       {Row("a", 0, GROW_SIZE), Row("b", 0, GROW_SIZE), Row("c", 0, GROW_SIZE), Row("d", 0, GROW_SIZE),
        Row("e", 0, GROW_SIZE), Row("f", 0, GROW_SIZE), Row("g", 0, 1 * MB)},
       {{0, 0, 86}, {1, 86, 85}, {2, 171, 86}, {3, 257, 86}, {4, 343, 86}, {5, 429, 85}, {6, 514, 86}}},
      {"no rows", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto blocks = LayOutMap(c.rows, scale);
    EXPECT_EQ(GeometryOf(blocks), c.blocks);
  }
}

// On a device of known size the strip spans the device: 600 pixels for 600 MB, where the rows
// allow it. What lies before the first row and after the last stays empty; the part of a
// partition past the device's end is told in pixels.
TEST(PartitionMapLayout, OnADeviceOfKnownSizeTheStripSpansTheDevice) {
  const struct {
    const char* name;
    std::vector<PartitionRow> rows;
    std::int64_t device_size;
    std::vector<Geometry> blocks;
    std::vector<int> past_end;
  } cases[] = {
      {"the grow partition is as wide as the rest of the device",
       {Row("a", 0, 100 * MB), Row("rest", 100 * MB, GROW_SIZE)}, 600 * MB, {{0, 0, 100}, {1, 100, 500}}, {0, 0}},
      {"space before the first row and after the last stays empty",
       {Row("a", 100 * MB, 200 * MB)}, 600 * MB, {{0, 100, 200}}, {0}},
      {"a gap is a row of its own",
       {Row("a", 0, 100 * MB), Row("", 100 * MB, 50 * MB, true), Row("b", 150 * MB, 150 * MB)}, 600 * MB,
       {{0, 0, 100}, {1, 100, 50}, {2, 150, 150}}, {0, 0, 0}},
      {"the minimum width still holds",
       {Row("tiny", 0, MB), Row("rest", MB, GROW_SIZE)}, 600 * MB, {{0, 0, 10}, {1, 10, 590}}, {0, 0}},
      // 600 MB of rows on 400 MB: the device ends 400 pixels in, two thirds into b.
      {"a partition that ends past the end",
       {Row("a", 0, 300 * MB), Row("b", 300 * MB, 300 * MB)}, 400 * MB, {{0, 0, 300}, {1, 300, 300}}, {0, 200}},
      {"a partition that starts at the end lies past it whole",
       {Row("a", 0, 400 * MB), Row("b", 400 * MB, 200 * MB)}, 400 * MB, {{0, 0, 400}, {1, 400, 200}}, {0, 200}},
      // Nothing is left for the grow partition: it keeps the minimum width, past the end.
      {"a grow partition that starts past the end",
       {Row("a", 0, 400 * MB), Row("rest", 400 * MB, GROW_SIZE)}, 300 * MB, {{0, 0, 590}, {1, 590, 10}}, {148, 10}},
      {"a hidden row past the end is marked too",
       {Row("a", 0, 300 * MB), Row("old", 300 * MB, 300 * MB, true)}, 300 * MB, {{0, 0, 300}, {1, 300, 300}},
       {0, 300}},
      {"an empty partition past the end",
       {Row("a", 0, 600 * MB), Row("No_Name", 600 * MB, 0)}, 600 * MB, {{0, 0, 590}, {1, 590, 10}}, {0, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto blocks = LayOutMap(c.rows, MapScale{600, 10, 100, c.device_size, std::nullopt});
    EXPECT_EQ(GeometryOf(blocks), c.blocks);
    std::vector<int> past_end;
    for (const MapBlock& block : blocks) past_end.push_back(block.past_end);
    EXPECT_EQ(past_end, c.past_end);
  }
}

// Too narrow for every minimum, the blocks share the strip equally from its start, whatever lies
// before the first row.
TEST(PartitionMapLayout, TooNarrowOnADeviceTheBlocksShareTheStripEqually) {
  const std::vector<PartitionRow> rows{Row("a", 100 * MB, MB), Row("b", 101 * MB, MB), Row("c", 102 * MB, MB),
                                       Row("d", 103 * MB, MB)};
  EXPECT_EQ(GeometryOf(LayOutMap(rows, MapScale{30, 10, 5, 600 * MB, std::nullopt})),
            (std::vector<Geometry>{{0, 0, 8}, {1, 8, 7}, {2, 15, 8}, {3, 23, 7}}));
}

TEST(PartitionMapLayout, ThousandsOfRowsStillFillTheStripInOrder) {
  std::vector<PartitionRow> rows;
  for (int i = 0; i < 5000; ++i) rows.push_back(Row("p", i * MB, MB));
  const auto blocks = LayOutMap(rows, MapScale{600, 10, 100, std::nullopt, std::nullopt});
  ASSERT_EQ(blocks.size(), rows.size());
  EXPECT_EQ(blocks.front().x, 0);
  EXPECT_EQ(blocks.back().x + blocks.back().width, 600);
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    ASSERT_EQ(blocks[i].x, blocks[i - 1].x + blocks[i - 1].width) << i;
  }
}

TEST(PartitionMapLayout, MarksHiddenRowsGapsGrowingAndOverlappingPartitions) {
  PartitionRow unreadable = Row("broken", 0, MB);
  unreadable.columns[COLUMN_OFFSET] = "0xZZ";
  const std::vector<PartitionRow> rows{
      Row("uboot", 4 * MB, 4 * MB),                 // 0
      Row("", 8 * MB, 4 * MB, true),                // 1: a gap
      Row("misc", 12 * MB, 4 * MB),                 // 2: overlaps 3
      Row("kernel", 14 * MB, 8 * MB),               // 3
      Row("old", 14 * MB, 8 * MB, true),            // 4: hidden, overlaps nothing that is written
      Row("No_Name", 22 * MB, 0),                   // 5: empty, holds no data
      unreadable,                                   // 6
      Row("userdata", 22 * MB, GROW_SIZE),          // 7: overlaps 8, which grows from the same place
      Row("extra", 30 * MB, GROW_SIZE),             // 8
  };
  const auto blocks = LayOutMap(rows, MapScale{600, 10, 50, std::nullopt, std::nullopt});
  ASSERT_EQ(blocks.size(), rows.size());
  const struct {
    std::size_t row;
    const char* name;
    bool hidden, gap, grow, overlaps, readable;
  } expected[] = {
      {0, "uboot", false, false, false, false, true},   {1, "", true, true, false, false, true},
      {2, "misc", false, false, false, true, true},     {3, "kernel", false, false, false, true, true},
      {4, "old", true, false, false, false, true},      {5, "No_Name", false, false, false, false, true},
      {6, "broken", false, false, false, false, false}, {7, "userdata:grow", false, false, true, true, true},
      {8, "extra:grow", false, false, true, true, true},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    const MapBlock& block = blocks[e.row];
    EXPECT_EQ(block.row, e.row);
    EXPECT_EQ(block.name, e.name);
    EXPECT_EQ(block.hidden, e.hidden);
    EXPECT_EQ(block.gap, e.gap);
    EXPECT_EQ(block.grow, e.grow);
    EXPECT_EQ(block.overlaps, e.overlaps);
    EXPECT_EQ(block.record.has_value(), e.readable);
  }
  EXPECT_EQ(blocks[6].width, 10) << "a row that cannot be read back still gets a block";
  EXPECT_EQ(blocks[1].record, (PartitionRecord{"", 8 * MB, 4 * MB, true}));
}

TEST(PartitionMapLayout, RowAtXFindsTheBlockUnderThePointer) {
  // Block 1 is empty but would be 0 pixels wide here: the strip is too narrow for minimums.
  std::vector<MapBlock> blocks(3);
  for (const auto& [row, x, width] : {Geometry{0, 0, 10}, Geometry{1, 10, 0}, Geometry{2, 10, 5}}) {
    blocks[row].row = row;
    blocks[row].x = x;
    blocks[row].width = width;
  }
  const struct {
    int x;
    std::optional<std::size_t> row;
  } cases[] = {{-1, std::nullopt}, {0, 0}, {9, 0}, {10, 2}, {14, 2}, {15, std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(RowAtX(blocks, c.x), c.row);
  }
  EXPECT_EQ(RowAtX({}, 0), std::nullopt);
}

// The blocks the kernel makes read-only, as it creates them from the rows: a start or an end
// inside an erase block, unless the partition is read-only already.
TEST(PartitionMapLayout, MarksWhatTheKernelMakesReadOnlyByTheEraseBlock) {
  auto read_only = Row("ro", 4 * MB + 512, 4 * MB);
  read_only.flags.read_only = true;
  const std::vector<PartitionRow> rows = {
      Row("aligned", 0, 4 * MB), read_only, Row("odd end", 9 * MB, 4 * MB + 512), Row("grow", 14 * MB, GROW_SIZE)};
  const auto marks = [&rows](std::optional<std::int64_t> device, std::optional<std::int64_t> erase) {
    std::vector<bool> marked;
    for (const auto& block : LayOutMap(rows, MapScale{600, 10, 50, device, erase})) marked.push_back(block.forced_read_only);
    return marked;
  };
  EXPECT_EQ(marks(std::nullopt, std::nullopt), (std::vector<bool>{false, false, false, false}));
  EXPECT_EQ(marks(std::nullopt, 128 * 1024), (std::vector<bool>{false, false, true, false}));
  // The grow partition ends at the device's end, which is no block's boundary here.
  EXPECT_EQ(marks(64 * MB + 512, 128 * 1024), (std::vector<bool>{false, false, true, true}));
}

}  // namespace
}  // namespace zonewright

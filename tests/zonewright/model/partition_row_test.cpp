/*
 * Tests the conversion between partition records, which hold byte values, and rows, which hold
 * four display texts. RecordsToRows and RowOfRecord go one way, ReadRow and RowsToRecords the
 * other, and the tests fix what must survive the round trip. Because the size text can lose bytes,
 * a row may also carry an exact size, and its hidden state travels in item_data. The parser for
 * flag words is tested on its own at the end.
 */
#include "partition_row.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zonewright {
namespace {

constexpr std::int64_t KB = 1024;
constexpr std::int64_t MB = 1024 * 1024;

// Builds a row directly from texts, so a test can use values that no record would produce. The
// sector column stays empty, since ReadRow succeeds without it.
PartitionRow Row(std::string name, std::string offset, std::string size, long item_data = 0) {
  PartitionRow row;
  row.columns = {std::move(name), offset, "", std::move(size)};
  row.item_data = item_data;
  return row;
}

TEST(RowTexts, SizesAtTheKbAndMbBoundaries) {
  // Whole megabytes are shown in MB and other sizes in KB, rounded down: 1023 bytes give "0KB" and
  // 1.5 MB gives "1536KB". A negative size is shown as growing.
  const struct {
    std::int64_t size;
    const char* text;
  } cases[] = {
      {GROW_SIZE, "-"}, {-5, "-"}, {0, "0KB"}, {1023, "0KB"}, {KB, "1KB"}, {512 * KB, "512KB"},
      {MB - KB, "1023KB"}, {MB, "1MB"}, {MB + KB, "1025KB"}, {MB + MB / 2, "1536KB"}, {2 * MB, "2MB"},
      {1024 * MB, "1024MB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    EXPECT_EQ(SizeText(c.size), c.text);
  }
}

TEST(RowTexts, RecordsShowAsRowsWithHexOffsetsGrowNamesAndHiddenState) {
  // The sector column is the offset divided by 512: 0x200200 / 0x200 = 0x1001. A growing
  // "userdata" gains ":grow", but "userdata:grow" and "cache:ext", which already have a suffix,
  // stay as they are.
  const std::vector<PartitionRecord> records = {
      {"uboot", 0x800 * 512, 0x800 * 512, false},
      {"", 0x1000 * 512 + 512, 512 * KB, true},
      {"userdata", 0x1000 * 512, GROW_SIZE, false},
      {"userdata:grow", 0, GROW_SIZE, false},
      {"cache:ext", 0xC00, GROW_SIZE, false},
  };
  const auto rows = RecordsToRows(records);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].columns, (std::array<std::string, 4>{"uboot", "0x100000", "0x800", "1MB"}));
  EXPECT_EQ(rows[0].item_data, 0);
  EXPECT_EQ(rows[1].columns, (std::array<std::string, 4>{"", "0x200200", "0x1001", "512KB"}));
  EXPECT_EQ(rows[1].item_data, HIDE_MAGIC);
  EXPECT_STREQ(RowColourName(rows[1]), "GREY");
  EXPECT_STREQ(RowColourName(rows[0]), "WHITE");
  EXPECT_EQ(rows[2].columns, (std::array<std::string, 4>{"userdata:grow", "0x200000", "0x1000", "-"}));
  EXPECT_EQ(rows[3].columns[COLUMN_NAME], "userdata:grow");
  EXPECT_EQ(rows[3].columns[COLUMN_OFFSET], "0x0");
  EXPECT_EQ(rows[4].columns[COLUMN_NAME], "cache:ext");
  EXPECT_EQ(rows[4].columns[COLUMN_OFFSET_SECTOR], "0x6");
}

TEST(RowReadBack, RowsReadBackIntoTheRecordsTheyShow) {
  // "odd" displays as "512KB" and "tiny" as "0KB", so both depend on the exact size to come back
  // whole. The grow record already carries its suffix because names are read back as displayed.
  const std::vector<PartitionRecord> records = {
      {"uboot", 4 * MB, 4 * MB, false},     {"", 8 * MB, 1536 * KB, true},
      {"odd", 10 * MB, 0x401 * 512, false}, {"tiny", 11 * MB, 512, false},
      {"userdata:grow", 12 * MB, GROW_SIZE, false},
  };
  const auto back = RowsToRecords(RecordsToRows(records));
  ASSERT_TRUE(back) << back.error().full_text();
  EXPECT_EQ(*back, records);
}

TEST(RowReadBack, ExactSizeCountsOnlyWhileTheSizeTextIsUnchanged) {
  // 0x401 * 512 bytes is 512.5 KB, which the text cannot express, so exact_size is set. An edited
  // text must win over it, or the new size would be ignored.
  PartitionRow row = RowOfRecord({"odd", 0, 0x401 * 512, false});
  EXPECT_EQ(row.columns[COLUMN_SIZE], "512KB");
  ASSERT_EQ(row.exact_size, 0x401 * 512);
  EXPECT_EQ(ReadRow(row)->size, 0x401 * 512);
  row.columns[COLUMN_SIZE] = "1MB";
  EXPECT_EQ(ReadRow(row)->size, MB);
  EXPECT_FALSE(RowOfRecord({"even", 0, 512 * KB, false}).exact_size);
}

TEST(RowReadBack, ColumnsAreReadAsIntegerTextInKbOrMb) {
  // Offsets are bytes, in decimal or hex. The unit "XB" is read as MB, but a bare "5" is refused.
  // "-" alone means grow, while "-5MB" is an error, and 8796093022208 MB is 2^63 bytes, too large
  // for the type.
  const struct {
    const char* offset;
    const char* size;
    std::optional<std::int64_t> read_offset;  // nullopt: the row cannot be read back
    std::int64_t read_size;
  } cases[] = {
      {"0x800", "4MB", 0x800, 4 * MB},      {"2048", "4KB", 2048, 4 * KB},
      {"0x0", "-", 0, GROW_SIZE},           {"0x0", "0x10MB", 0, 16 * MB},
      {"0x0", "12XB", 0, 12 * MB},          {"0x0", "0MB", 0, 0},
      {"nope", "4MB", std::nullopt, 0},     {"-0x200", "4MB", std::nullopt, 0},
      {"", "4MB", std::nullopt, 0},         {"0x0", "xMB", std::nullopt, 0},
      {"0x0", "-5MB", std::nullopt, 0},     {"0x0", "5", std::nullopt, 0},
      {"0x0", "", std::nullopt, 0},         {"0x0", "8796093022208MB", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("offset ") + c.offset + ", size " + c.size);
    const auto record = ReadRow(Row("p", c.offset, c.size));
    if (!c.read_offset) {
      EXPECT_FALSE(record);
      continue;
    }
    ASSERT_TRUE(record) << record.error().full_text();
    EXPECT_EQ(record->offset, *c.read_offset);
    EXPECT_EQ(record->size, c.read_size);
  }
}

TEST(RowReadBack, HiddenStateAndTheFailingRowNumber) {
  const auto hidden = ReadRow(Row("gap", "0x0", "1MB", HIDE_MAGIC));
  ASSERT_TRUE(hidden);
  EXPECT_TRUE(hidden->hide);
  // Another nonzero value in item_data does not count as hidden.
  EXPECT_FALSE(ReadRow(Row("p", "0x0", "1MB", 1))->hide);

  const auto records = RowsToRecords({Row("a", "0x0", "1MB"), Row("b", "0xZZ", "1MB")});
  ASSERT_FALSE(records);
  EXPECT_NE(records.error().full_text().find("row 2"), std::string::npos) << records.error().full_text();
  EXPECT_NE(records.error().full_text().find("0xZZ"), std::string::npos) << records.error().full_text();
}

TEST(FlagList, WordsInAnyOrderOrNone) {
  // Order and repeats do not matter, but empty items, spaces and capitals are refused, and "none"
  // cannot be combined with a flag.
  const std::vector<std::pair<std::string, std::optional<PartitionFlags>>> cases = {
      {"none", PartitionFlags{}},
      {"ro", PartitionFlags{true, false, false}},
      {"slc,lk", PartitionFlags{false, true, true}},
      {"lk,ro,slc,ro", PartitionFlags{true, true, true}},
      {"", std::nullopt},
      {"ro,", std::nullopt},
      {"ro, lk", std::nullopt},
      {"RO", std::nullopt},
      {"none,ro", std::nullopt},
  };
  for (const auto& [text, flags] : cases) EXPECT_EQ(ParseFlagList(text), flags) << text;
}

}  // namespace
}  // namespace zonewright

/*
 * Tests edits of a partition table that is held as rows of display text: resizing, renaming,
 * deleting, inserting and hiding, along with the checks on typed names and sizes. ModifyPartition,
 * DeletePartition and the two inserts take the row list with a zero-based index and return a new
 * list, or an error with a reason, so a test can compare the outcome with its input. LayOut and
 * SetRowHidden work in place instead. Where exact bytes matter, the edited rows go through
 * RowsToRecords first, because the size text can be rounded.
 */
#include "partition_editing.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace zonewright {
namespace {

constexpr std::int64_t KB = 1024;
constexpr std::int64_t MB = 1024 * 1024;

// uboot (4MB at 4 MB), misc (4MB at 8 MB), userdata:grow (at 12 MB).
class ThreeRows : public testing::Test {
 protected:
  // RecordsToRows adds ":grow" to the name of a GROW_SIZE record, so row 2 reads "userdata:grow".
  // The rows are contiguous, so laying them out again with unchanged sizes gives back the same
  // rows, which several tests rely on.
  std::vector<PartitionRow> rows = RecordsToRows({
      {"uboot", 4 * MB, 4 * MB, false},
      {"misc", 8 * MB, 4 * MB, false},
      {"userdata", 12 * MB, GROW_SIZE, false},
  });

  static std::string OffsetOf(const PartitionRow& row) { return row.columns[COLUMN_OFFSET]; }
};

// Growing misc from 4 MB to 8 MB leaves its own offset at 8 MB and pushes userdata to 8 + 8 = 16
// MB. The row before the edited one keeps its place.
TEST_F(ThreeRows, ResizingARowLaysOutTheRowsAfterIt) {
  const auto modified = ModifyPartition(rows, 1, "misc", "8", SizeUnit::MB);
  ASSERT_TRUE(modified) << modified.error().reason;
  EXPECT_EQ(modified->kind, ModifyKind::Resized);
  const auto records = RowsToRecords(modified->rows);
  ASSERT_TRUE(records);
  EXPECT_EQ(*records, (std::vector<PartitionRecord>{{"uboot", 4 * MB, 4 * MB, false},
                                                    {"misc", 8 * MB, 8 * MB, false},
                                                    {"userdata:grow", 16 * MB, GROW_SIZE, false}}));
}

// The last row takes the resize path but ignores the size text. Even "abc" and a missing unit,
// both refused for row 1 in UnusableSizesAndNamesAreRefused, succeed here and leave the rows as
// they were.
TEST_F(ThreeRows, TheLastRowStaysAGrowRowWhateverTheSizeText) {
  for (const char* size : {"abc", "12", "0x4"}) {
    SCOPED_TRACE(size);
    const auto modified = ModifyPartition(rows, 2, "userdata:grow", size, SizeUnit::None);
    ASSERT_TRUE(modified) << modified.error().reason;
    EXPECT_EQ(modified->kind, ModifyKind::Resized);
    EXPECT_EQ(modified->rows, rows);
  }
}

// The choice between renaming and resizing compares the typed number with the one on display and
// leaves the unit out: "4" matches the "4MB" row although KB is selected, so misc keeps its 4 MB.
// The grow row displays an empty number, so "" matches there.
TEST_F(ThreeRows, SizeTextAsShownOnlyRenames) {
  const auto renamed = ModifyPartition(rows, 1, "settings", "4", SizeUnit::KB);
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->kind, ModifyKind::Renamed);
  auto expected = rows;
  expected[1].columns[COLUMN_NAME] = "settings";
  EXPECT_EQ(renamed->rows, expected);

  // Exactly as typed: the grow row gets no ":grow" on this path.
  const auto grow = ModifyPartition(rows, 2, "data", "", SizeUnit::MB);
  ASSERT_TRUE(grow);
  EXPECT_EQ(grow->kind, ModifyKind::Renamed);
  EXPECT_EQ(grow->rows[2].columns[COLUMN_NAME], "data");

  // With the name equal as well, the kind is Unchanged, which lets a caller tell a no-op from a
  // rename.
  const auto unchanged = ModifyPartition(rows, 1, "misc", "4", SizeUnit::MB);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(unchanged->kind, ModifyKind::Unchanged);
  EXPECT_EQ(unchanged->rows, rows);
}

// The comparison is on text, not on value: "0x4" means the same 4 MB but is not the "4" on
// display, so the layout runs and arrives at identical rows. Resized therefore does not imply that
// the table changed.
TEST_F(ThreeRows, ASizeThatDiffersOnlyInFormTakesTheResizePath) {
  const auto modified = ModifyPartition(rows, 1, "misc", "0x4", SizeUnit::MB);
  ASSERT_TRUE(modified);
  EXPECT_EQ(modified->kind, ModifyKind::Resized);
  EXPECT_EQ(modified->rows, rows);
}

TEST_F(ThreeRows, UnusableSizesAndNamesAreRefused) {
  // Names are checked on both paths: with size "4" the edit would be a rename, with "8" a resize,
  // and both give InvalidName. The long size is 2^43 MB, or 2^63 bytes, one more than a signed
  // 64-bit integer holds.
  const struct {
    const char* name;
    const char* size;
    SizeUnit unit;
    EditError error;
  } cases[] = {
      {"misc", "abc", SizeUnit::MB, EditError::InvalidSize},
      {"misc", "8", SizeUnit::None, EditError::InvalidSize},
      {"misc", "-8", SizeUnit::MB, EditError::InvalidSize},
      {"misc", "8796093022208", SizeUnit::MB, EditError::InvalidSize},
      {"mi,sc", "4", SizeUnit::MB, EditError::InvalidName},
      {"mi@sc", "8", SizeUnit::MB, EditError::InvalidName},
      {"misc(1)", "8", SizeUnit::MB, EditError::InvalidName},
      {"misc)", "4", SizeUnit::MB, EditError::InvalidName},
      {"mi\nsc", "4", SizeUnit::MB, EditError::InvalidName},
      {"my misc", "4", SizeUnit::MB, EditError::InvalidName},
      {"misc\t", "8", SizeUnit::MB, EditError::InvalidName},
      {" misc", "4", SizeUnit::MB, EditError::InvalidName},
      {"mi;sc", "4", SizeUnit::MB, EditError::InvalidName},
      {"mi\"sc", "4", SizeUnit::MB, EditError::InvalidName},
      {"mi\vsc", "4", SizeUnit::MB, EditError::InvalidName},
      {"学习", "4", SizeUnit::MB, EditError::InvalidName},
      {"à", "8", SizeUnit::MB, EditError::InvalidName},
      {"\xC2\xA0", "4", SizeUnit::MB, EditError::InvalidName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.size);
    const auto modified = ModifyPartition(rows, 1, c.name, c.size, c.unit);
    ASSERT_FALSE(modified);
    EXPECT_EQ(modified.error().error, c.error);
    EXPECT_FALSE(modified.error().reason.empty());
  }
  // An empty name and a colon are accepted. "名字" passes because its UTF-8 bytes, E5 90 8D E5 AD
  // 97, include no A0, while "学习" above fails on the last byte of its second character.
  EXPECT_TRUE(CheckName(""));
  EXPECT_TRUE(CheckName("userdata:grow"));
  EXPECT_TRUE(CheckName("名字"));
  EXPECT_TRUE(CheckName("Åse"));  // C3 85: 0x85 is a control byte to the kernel, not a space
  EXPECT_TRUE(CheckName("Partition_000"));
}

// A character outside ASCII that holds a byte the kernel reads as white space is named, so that
// the user sees which one to replace.
TEST(NameCheck, SaysWhichCharacterTheKernelSplitsAt) {
  const struct {
    const char* name;
    const char* said;
  } cases[] = {
      {"学习", "\"习\" (U+4E60): the kernel splits its command line at its byte 0xA0"},
      {"voilà", "\"à\" (U+00E0): the kernel splits its command line at its byte 0xA0"},
      {"a\xA0", "the byte 0xA0: the kernel splits its command line at its byte 0xA0"},
  };
  // In UTF-8 "习" is E4 B9 A0 and "à" is C3 A0, so the message names the whole character around the
  // offending byte. In the last case A0 follows an ASCII letter and forms no valid character, so
  // the byte itself is named.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto checked = CheckName(c.name);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().error, EditError::InvalidName);
    EXPECT_EQ(checked.error().reason, std::string("a partition name cannot contain ") + c.said);
  }
}

// The flags have no column: they go with their row through every edit, and back into records.
TEST(FlagsOfRows, StayWithTheirPartitionThroughEveryEdit) {
  constexpr PartitionFlags RO{true, false, false};
  constexpr PartitionFlags LK_SLC{false, true, true};
  const auto rows = RecordsToRows({{"boot", 0, 4 * MB, false, RO}, {"misc", 4 * MB, 4 * MB, false, LK_SLC},
                                   {"data", 8 * MB, GROW_SIZE, false, RO}});
  const auto flags_of = [](const std::vector<PartitionRow>& edited) {
    std::vector<PartitionFlags> flags;
    const auto records = RowsToRecords(edited);
    // This is EXPECT because a fatal ASSERT returns void and would not compile in a lambda that
    // returns a vector. If the rows cannot be read, the list stays empty and the caller's
    // comparison fails too.
    EXPECT_TRUE(records);
    if (records) {
      for (const auto& record : *records) flags.push_back(record.flags);
    }
    return flags;
  };
  const auto renamed = ModifyPartition(rows, 1, "settings", "4", SizeUnit::MB);
  ASSERT_TRUE(renamed);
  EXPECT_EQ(flags_of(renamed->rows), (std::vector<PartitionFlags>{RO, LK_SLC, RO}));
  // Resizing the first row recomputes the offsets after it, so this shows that flags survive the
  // layout. The check on the kind makes sure that the rename path was not taken instead.
  const auto resized = ModifyPartition(rows, 0, "boot", "2", SizeUnit::MB);
  ASSERT_TRUE(resized);
  ASSERT_EQ(resized->kind, ModifyKind::Resized);
  EXPECT_EQ(flags_of(resized->rows), (std::vector<PartitionFlags>{RO, LK_SLC, RO}));
  const auto deleted = DeletePartition(rows, 0);
  ASSERT_TRUE(deleted);
  EXPECT_EQ(flags_of(*deleted), (std::vector<PartitionFlags>{LK_SLC, RO}));
  // An inserted row starts with default flags and does not copy those of its neighbours.
  const auto inserted = InsertForward(rows, 1);
  ASSERT_TRUE(inserted);
  EXPECT_EQ(flags_of(inserted->rows), (std::vector<PartitionFlags>{RO, PartitionFlags{}, LK_SLC, RO}));
}

TEST_F(ThreeRows, KbSizesAndExactSizesOfOtherRowsAreLaidOutExactly) {
  // The size of "odd" is 0x401 * 512 = 524800 bytes but displays as "512KB", so a layout computed
  // from the text would put "c" 512 bytes too early. The offset 0 given for "c" does not matter,
  // since the layout replaces it with the sum of what comes before.
  rows = RecordsToRows({{"a", 0, MB, false}, {"odd", MB, 0x401 * 512, false}, {"c", 0, 4 * MB, false}});
  const auto modified = ModifyPartition(rows, 0, "a", "1536", SizeUnit::KB);
  ASSERT_TRUE(modified);
  const auto records = RowsToRecords(modified->rows);
  ASSERT_TRUE(records);
  EXPECT_EQ((*records)[0].size, 1536 * KB);
  EXPECT_EQ((*records)[1].offset, 1536 * KB);
  EXPECT_EQ((*records)[1].size, 0x401 * 512);
  EXPECT_EQ((*records)[2].offset, 1536 * KB + 0x401 * 512);
}

// The next row takes over the deleted row's place: userdata moves from 12 MB to 8 MB, which is
// 0x800000.
TEST_F(ThreeRows, DeletingMovesTheRowsAfterItUp) {
  const auto deleted = DeletePartition(rows, 1);
  ASSERT_TRUE(deleted);
  ASSERT_EQ(deleted->size(), 2u);
  EXPECT_EQ(OffsetOf((*deleted)[1]), "0x800000");
  EXPECT_EQ((*deleted)[1].columns[COLUMN_NAME], "userdata:grow");
}

// Hiding is a mark in item_data, so misc still occupies its 4 MB. With uboot cut to 2 MB, misc
// moves to 4 + 2 = 6 MB (0x600000) and userdata to 6 + 4 = 10 MB (0xA00000).
TEST_F(ThreeRows, HiddenRowsTakePartInTheLayoutAndStayHidden) {
  rows[1].item_data = HIDE_MAGIC;
  const auto modified = ModifyPartition(rows, 0, "uboot", "2", SizeUnit::MB);
  ASSERT_TRUE(modified);
  EXPECT_EQ(OffsetOf(modified->rows[1]), "0x600000");
  EXPECT_TRUE(modified->rows[1].Hidden());
  EXPECT_EQ(OffsetOf(modified->rows[2]), "0xA00000");
}

TEST(Layout, AnOffsetBelowZeroIsRefusedAndChangesNothing) {
  // From the file "-@0(all),0x800@0x800(b)" with a 0MB row inserted before "all".
  const std::vector<PartitionRow> rows = RecordsToRows(
      {{"No_Name", 0, 0, false}, {"all", 0, GROW_SIZE, false}, {"b", MB, MB, false}});
  // Once the empty row is gone, "all" is laid out from 0. Its GROW_SIZE enters the sum as -1, so
  // "b" would start at -1.
  const auto deleted = DeletePartition(rows, 0);
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().error, EditError::InvalidLayout);

  std::vector<PartitionRecord> records = {{"a", 0, GROW_SIZE, false}, {"b", 0, MB, false}};
  const auto before = records;
  EXPECT_FALSE(LayOut(records, 0, 0));
  EXPECT_EQ(records, before);
  // From the largest 64-bit value, "b" would start one byte lower and its 1 MB would run out of
  // range. LayOut works on the caller's vector, so a failure must leave no half-moved records
  // behind.
  EXPECT_FALSE(LayOut(records, 0, std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(records, before);

  // A grow record ahead of others is not an error in itself: from 1 MB, "b" lands at MB + (-1),
  // which is not negative.
  ASSERT_TRUE(LayOut(records, 0, MB));
  EXPECT_EQ(records[1].offset, MB - 1);
}

TEST_F(ThreeRows, AnUnreadableRowRefusesTheEdit) {
  // The edit is on row 0 but the bad text is in the last row: the rows must be readable before any
  // of these edits goes ahead. The reason counts from one, so index 2 is reported as "row 3".
  rows[2].columns[COLUMN_OFFSET] = "-0x1";
  const auto modified = ModifyPartition(rows, 0, "uboot", "8", SizeUnit::MB);
  ASSERT_FALSE(modified);
  EXPECT_EQ(modified.error().error, EditError::UnreadableRow);
  EXPECT_NE(modified.error().reason.find("row 3"), std::string::npos) << modified.error().reason;
  EXPECT_FALSE(DeletePartition(rows, 0));
  EXPECT_FALSE(InsertBackward(rows, 1));
}

// The new row is empty, so it can share misc's offset without moving anything, and the selection
// goes from 1 to 2 to stay on misc. Without a selection the row goes to the top at offset 0.
TEST_F(ThreeRows, InsertForwardAddsANoNameRowAtTheSelectedOffset) {
  const auto inserted = InsertForward(rows, 1);
  ASSERT_TRUE(inserted);
  EXPECT_EQ(inserted->inserted, 1u);
  EXPECT_EQ(inserted->selected, 2u);
  ASSERT_EQ(inserted->rows.size(), 4u);
  EXPECT_EQ(inserted->rows[1].columns, (std::array<std::string, 4>{"No_Name", "0x800000", "0x4000", "0MB"}));
  EXPECT_EQ(inserted->rows[2], rows[1]);
  EXPECT_EQ(inserted->rows[3], rows[2]);

  const auto at_top = InsertForward(rows, std::nullopt);
  ASSERT_TRUE(at_top);
  EXPECT_EQ(at_top->inserted, 0u);
  EXPECT_FALSE(at_top->selected);
  EXPECT_EQ(at_top->rows[0].columns, (std::array<std::string, 4>{"No_Name", "0x0", "0x0", "0MB"}));
}

// The new row starts where uboot ends, at 4 + 4 = 8 MB, and the selected index stays valid because
// the insertion is behind it.
TEST_F(ThreeRows, InsertBackwardAddsANoNameRowAfterTheSelection) {
  const auto after_first = InsertBackward(rows, 0);
  ASSERT_TRUE(after_first);
  EXPECT_EQ(after_first->inserted, 1u);
  EXPECT_EQ(after_first->selected, 0u);
  EXPECT_EQ(after_first->rows[1].columns, (std::array<std::string, 4>{"No_Name", "0x800000", "0x4000", "0MB"}));

  // The grow row has no fixed end to start from, so the new row gets the same offset, 12 MB, and
  // shows "-" as its size.
  const auto after_last = InsertBackward(rows, 2);
  ASSERT_TRUE(after_last);
  EXPECT_EQ(after_last->inserted, 3u);
  EXPECT_EQ(after_last->rows[3].columns, (std::array<std::string, 4>{"No_Name", "0xC00000", "0x6000", "-"}));

  const auto at_top = InsertBackward({}, std::nullopt);
  ASSERT_TRUE(at_top);
  ASSERT_EQ(at_top->rows.size(), 1u);
  EXPECT_EQ(at_top->rows[0].columns[COLUMN_SIZE], "0MB");
}

// The size text is split into a number and a unit. A grow row has no number, so its field is empty
// and the unit falls back to MB.
TEST(Selection, FieldsShowTheRowAndChooseTheUnit) {
  const auto kb = FieldsOfRow(RowOfRecord({"trust", MB, 512 * KB, false}));
  EXPECT_EQ(kb.name, "trust");
  EXPECT_EQ(kb.offset, "0x100000");
  EXPECT_EQ(kb.size, "512");
  EXPECT_EQ(kb.unit, SizeUnit::KB);
  const auto mb = FieldsOfRow(RowOfRecord({"boot", 0, 16 * MB, false}));
  EXPECT_EQ(mb.size, "16");
  EXPECT_EQ(mb.unit, SizeUnit::MB);
  const auto grow = FieldsOfRow(RowOfRecord({"userdata", 0, GROW_SIZE, false}));
  EXPECT_EQ(grow.size, "");
  EXPECT_EQ(grow.unit, SizeUnit::MB);
}

TEST(Selection, UnitClicksConvertTheSizeText) {
  // KB to MB rounds up: 1025 gives 2, and -1025 gives -1. From None the number is kept unscaled,
  // so 0x10 becomes 16 under either unit, and clicking the current unit still rewrites the text as
  // plain decimal. 2^53 MB would be 2^63 KB, which overflows and gives no result.
  const struct {
    const char* text;
    SizeUnit current;
    SizeUnit clicked;
    std::optional<std::string> result;
  } cases[] = {
      {"12", SizeUnit::KB, SizeUnit::MB, "1"},
      {"1", SizeUnit::MB, SizeUnit::KB, "1024"},
      {"1024", SizeUnit::KB, SizeUnit::MB, "1"},
      {"1025", SizeUnit::KB, SizeUnit::MB, "2"},
      {"0", SizeUnit::KB, SizeUnit::MB, "0"},
      {"-1025", SizeUnit::KB, SizeUnit::MB, "-1"},
      {"0x10", SizeUnit::None, SizeUnit::MB, "16"},
      {"0x10", SizeUnit::None, SizeUnit::KB, "16"},
      {"0x10", SizeUnit::MB, SizeUnit::MB, "16"},
      {" \uFF18 ", SizeUnit::KB, SizeUnit::KB, "8"},
      {"abc", SizeUnit::KB, SizeUnit::MB, std::nullopt},
      {"", SizeUnit::MB, SizeUnit::KB, std::nullopt},
      {"9007199254740992", SizeUnit::MB, SizeUnit::KB, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConvertSizeText(c.text, c.current, c.clicked), c.result);
  }
}

// The return value tells whether the state changed, so repeating a call gives false. Showing a row
// again resets item_data to 0.
TEST(HideAndShow, ChangeTheItemDataOnlyWhenTheStateChanges) {
  PartitionRow row = RowOfRecord({"misc", 0, MB, false});
  EXPECT_FALSE(SetRowHidden(row, false));
  EXPECT_TRUE(SetRowHidden(row, true));
  EXPECT_EQ(row.item_data, HIDE_MAGIC);
  EXPECT_FALSE(SetRowHidden(row, true));
  EXPECT_TRUE(SetRowHidden(row, false));
  EXPECT_EQ(row.item_data, 0);
}

}  // namespace
}  // namespace zonewright

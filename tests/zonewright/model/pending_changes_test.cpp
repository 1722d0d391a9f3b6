// The pending edits in the user's terms: each kind of edit alone, several at once, and the rows
// that only moved because another one changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pending_changes.h"

namespace zonewright {
namespace {

using Kind = PendingChangeKind;

// Sizes stay as text, so the "-" of the last row is written like "4MB". Rows are shown and
// unflagged by default, so a literal spells out those fields only where a case turns on them.
struct RowDescription {
  std::string name;
  std::string size;
  bool hidden = false;
  PartitionFlags flags{};
};

// Offsets step by 0x400000 per row whatever its size, so they follow position alone: without boot,
// misc goes from 0x800000 to 0x400000, and the expected lists hold nothing for such a shift. The
// offset needs 64 bits because the 5000 rows of the long table run past 32.
std::vector<PartitionRow> RowsOf(const std::vector<RowDescription>& descriptions) {
  std::vector<PartitionRow> rows;
  std::int64_t offset = 0;
  for (const RowDescription& description : descriptions) {
    PartitionRow row = NewRow(description.name, offset, description.size);
    row.item_data = description.hidden ? HIDE_MAGIC : 0;
    row.flags = description.flags;
    rows.push_back(row);
    offset += 0x400000;
  }
  return rows;
}

// Has to stay above CASES, which copies it during initialisation, and that runs in the order of
// definition.
const std::vector<RowDescription> SAVED{{"uboot", "4MB"}, {"boot", "8MB"}, {"misc", "4MB"}, {"userdata:grow", "-"}};

struct Case {
  const char* what;
  std::vector<RowDescription> now;
  // After the kind come the row's name, then the new name of a rename or the row before an insert
  // (empty at the top), then the old and new text of a size or of the flags.
  std::vector<PendingChange> expected;
};

// In the expected texts the first flag reads "ro", the other two together "lk slc".
const PartitionFlags RO{true, false, false};
const PartitionFlags LK_SLC{false, true, true};

// When one row is both renamed and resized, the rename comes first and the resize already uses the
// new name: boot becomes kernel, then kernel goes from 8MB to 16MB.
const Case CASES[] = {
    {"nothing changed", SAVED, {}},
    {"a resize (the rows after it move, which is no change of theirs)",
     {{"uboot", "4MB"}, {"boot", "8MB"}, {"misc", "8MB"}, {"userdata:grow", "-"}},
     {{Kind::Resized, "misc", "", "4MB", "8MB"}}},
    {"a delete", {{"uboot", "4MB"}, {"misc", "4MB"}, {"userdata:grow", "-"}}, {{Kind::Deleted, "boot", "", "", ""}}},
    {"an insert after a row",
     {{"uboot", "4MB"}, {"boot", "8MB"}, {"misc", "4MB"}, {"No_Name", "0MB"}, {"userdata:grow", "-"}},
     {{Kind::Inserted, "No_Name", "misc", "", ""}}},
    {"an insert at the top",
     {{"No_Name", "0MB"}, {"uboot", "4MB"}, {"boot", "8MB"}, {"misc", "4MB"}, {"userdata:grow", "-"}},
     {{Kind::Inserted, "No_Name", "", "", ""}}},
    {"a rename", {{"bootloader", "4MB"}, {"boot", "8MB"}, {"misc", "4MB"}, {"userdata:grow", "-"}},
     {{Kind::Renamed, "uboot", "bootloader", "", ""}}},
    {"a rename and a resize of the same row",
     {{"uboot", "4MB"}, {"kernel", "16MB"}, {"misc", "4MB"}, {"userdata:grow", "-"}},
     {{Kind::Renamed, "boot", "kernel", "", ""}, {Kind::Resized, "kernel", "", "8MB", "16MB"}}},
    {"the last row made a fixed size", {{"uboot", "4MB"}, {"boot", "8MB"}, {"misc", "4MB"}, {"userdata:grow", "64MB"}},
     {{Kind::Resized, "userdata:grow", "", "-", "64MB"}}},
    {"hidden and shown",
     {{"uboot", "4MB", true}, {"boot", "8MB"}, {"misc", "4MB"}, {"userdata:grow", "-"}},
     {{Kind::Hidden, "uboot", "", "", ""}}},
    {"flags set", {{"uboot", "4MB", false, RO}, {"boot", "8MB"}, {"misc", "4MB", false, LK_SLC}, {"userdata:grow", "-"}},
     {{Kind::FlagsChanged, "uboot", "", "", "ro"}, {Kind::FlagsChanged, "misc", "", "", "lk slc"}}},
    {"two deleted where one was inserted: no rename is guessed",
     {{"uboot", "4MB"}, {"No_Name", "0MB"}, {"userdata:grow", "-"}},
     {{Kind::Deleted, "boot", "", "", ""}, {Kind::Deleted, "misc", "", "", ""}, {Kind::Inserted, "No_Name", "uboot", "", ""}}},
    {"a rename beside a delete: the renamed row kept its place and size",
     {{"bootloader", "4MB"}, {"misc", "4MB"}, {"userdata:grow", "-"}},
     {{Kind::Renamed, "uboot", "bootloader", "", ""}, {Kind::Deleted, "boot", "", "", ""}}},
    {"everything deleted but the last", {{"userdata:grow", "-"}},
     {{Kind::Deleted, "uboot", "", "", ""}, {Kind::Deleted, "boot", "", "", ""}, {Kind::Deleted, "misc", "", "", ""}}},
    {"edits at both ends, in the order of the rows",
     {{"uboot", "2MB"}, {"boot", "8MB"}, {"misc", "4MB"}, {"userdata:grow", "-"}, {"No_Name", "-"}},
     {{Kind::Resized, "uboot", "", "4MB", "2MB"}, {Kind::Inserted, "No_Name", "userdata:grow", "", ""}}},
};

TEST(PendingChangesTest, DescribesEachEditAsTheUserMadeIt) {
  const auto saved = RowsOf(SAVED);
  for (const Case& c : CASES) {
    // Vectors compare element by element, so the order of the changes is checked too. A failure
    // does not stop the later cases.
    EXPECT_EQ(PendingChanges(saved, RowsOf(c.now)), c.expected) << c.what;
  }
}

// A hidden row shown again is reported as such, and a row whose flags went back counts as none.
TEST(PendingChangesTest, StateChangesBothWays) {
  const auto saved = RowsOf({{"gap", "4MB", true}, {"boot", "8MB", false, RO}});
  EXPECT_EQ(PendingChanges(saved, RowsOf({{"gap", "4MB"}, {"boot", "8MB"}})),
            (std::vector<PendingChange>{{Kind::Shown, "gap", "", "", ""}, {Kind::FlagsChanged, "boot", "", "ro", ""}}));
}

// A long table changed in one place: the rows around the change are matched without a table of
// every pair, and the change is still found.
TEST(PendingChangesTest, LongTables) {
  std::vector<RowDescription> descriptions;
  for (int i = 0; i < 5000; ++i) descriptions.push_back({"p" + std::to_string(i), "1MB"});
  const auto saved = RowsOf(descriptions);
  // The saved rows were built before these edits and still number 5000. Erasing index 2500 leaves
  // index 10 in place, so p10 is the row resized, while p2501 and those after it move up by one
  // and must not be reported.
  descriptions.erase(descriptions.begin() + 2500);
  descriptions[10].size = "2MB";
  EXPECT_EQ(PendingChanges(saved, RowsOf(descriptions)),
            (std::vector<PendingChange>{{Kind::Resized, "p10", "", "1MB", "2MB"}, {Kind::Deleted, "p2500", "", "", ""}}));
}

}  // namespace
}  // namespace zonewright

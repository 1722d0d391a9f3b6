#include "editing_session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zonewright {
namespace {

constexpr std::int64_t MB = 1024 * 1024;
using Names = std::vector<std::string>;

// Partitions of 1 MB each, end to end.
std::vector<PartitionRecord> Records(const Names& names) {
  std::vector<PartitionRecord> records;
  for (const auto& name : names) records.push_back({name, static_cast<std::int64_t>(records.size()) * MB, MB, false});
  return records;
}

std::vector<PartitionRow> Rows(const Names& names) { return RecordsToRows(Records(names)); }

Names NamesOf(const EditingSession& session) {
  Names names;
  for (const auto& row : session.Rows()) names.push_back(row.columns[COLUMN_NAME]);
  return names;
}

enum class Action { Load, Edit, Undo, Redo, Revoke, Save, ClearSnapshot };

// One editing session, step by step: the rows, the change flag and what can be undone and redone
// after each step.
TEST(EditingSession, UndoRedoAndTheChangeFlag) {
  const Names loaded{"a", "b", "c"};
  const Names deleted{"a", "c"};
  const Names renamed{"a", "d"};
  const struct {
    const char* name;
    Action action;
    Names argument;  // the rows of an edit, the records of a load or a save
    bool done;       // what Undo or Redo returned
    Names rows;
    bool changed;
    bool can_undo;
    bool can_redo;
  } steps[] = {
      {"load", Action::Load, loaded, true, loaded, false, false, false},
      {"delete b", Action::Edit, deleted, true, deleted, true, true, false},
      {"rename c", Action::Edit, renamed, true, renamed, true, true, false},
      {"undo the rename", Action::Undo, {}, true, deleted, true, true, true},
      {"undo back to the snapshot clears the flag", Action::Undo, {}, true, loaded, false, false, true},
      {"nothing more to undo", Action::Undo, {}, false, loaded, false, false, true},
      {"redo the delete", Action::Redo, {}, true, deleted, true, true, true},
      {"save keeps the history", Action::Save, deleted, true, deleted, false, true, true},
      {"undo past the save", Action::Undo, {}, true, loaded, true, false, true},
      {"redo to the saved rows", Action::Redo, {}, true, deleted, false, true, true},
      {"redo the rename", Action::Redo, {}, true, renamed, true, true, false},
      {"nothing more to redo", Action::Redo, {}, false, renamed, true, true, false},
      {"revoke is a step", Action::Revoke, {}, true, deleted, false, true, false},
      {"undo the revoke", Action::Undo, {}, true, renamed, true, true, true},
      {"an edit that changes no row sets the flag but is no step", Action::Edit, renamed, true, renamed, true, true,
       true},
      {"an edit ends the redo", Action::Edit, loaded, true, loaded, true, true, false},
      {"undo the edit", Action::Undo, {}, true, renamed, true, true, true},
      {"a file without partitions keeps the rows and the history", Action::ClearSnapshot, {}, true, renamed, true,
       true, true},
      {"and nothing is the snapshot any more", Action::Undo, {}, true, deleted, true, true, true},
      {"loading starts a new history", Action::Load, renamed, true, renamed, false, false, false},
  };
  EditingSession session;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    bool done = true;
    switch (step.action) {
      case Action::Load: session.Load(Records(step.argument)); break;
      case Action::Edit: session.Edit(Rows(step.argument)); break;
      case Action::Undo: done = session.Undo(); break;
      case Action::Redo: done = session.Redo(); break;
      case Action::Revoke: session.Revoke(); break;
      case Action::Save: session.Saved(Records(step.argument)); break;
      case Action::ClearSnapshot: session.ClearSnapshot(); break;
    }
    EXPECT_EQ(done, step.done);
    EXPECT_EQ(NamesOf(session), step.rows);
    EXPECT_EQ(session.Changed(), step.changed);
    EXPECT_EQ(session.CanUndo(), step.can_undo);
    EXPECT_EQ(session.CanRedo(), step.can_redo);
  }
}

// A grow partition renamed without ":grow" is saved so; Revoke shows it with ":grow" again. Both
// forms are the saved table, so undoing and redoing between them leaves the flag clear.
TEST(EditingSession, EitherFormOfTheSnapshotClearsTheFlag) {
  EditingSession session;
  session.Load({{"a", 0, MB, false}, {"data", MB, GROW_SIZE, false}});
  auto rows = session.Rows();
  ASSERT_EQ(rows[1].columns[COLUMN_NAME], "data:grow");
  rows[1].columns[COLUMN_NAME] = "data";
  session.Edit(rows);
  const auto saved = RowsToRecords(session.Rows());
  ASSERT_TRUE(saved);
  session.Saved(*saved);
  session.Revoke();
  EXPECT_EQ(session.Rows()[1].columns[COLUMN_NAME], "data:grow");
  EXPECT_FALSE(session.Changed());
  ASSERT_TRUE(session.Undo());
  EXPECT_EQ(session.Rows()[1].columns[COLUMN_NAME], "data");
  EXPECT_FALSE(session.Changed());
  ASSERT_TRUE(session.Redo());
  EXPECT_FALSE(session.Changed());
}

TEST(EditingSession, TheOldestStepsGoWhenTheHistoryOutgrowsItsBudget) {
  Names half;
  for (std::size_t i = 0; i < EditingSession::HISTORY_ROW_BUDGET / 2; ++i) half.push_back("p" + std::to_string(i));
  EditingSession session;
  session.Load(Records(half));
  for (const char* name : {"x", "y", "z"}) {
    auto rows = session.Rows();
    rows[0].columns[COLUMN_NAME] = name;
    session.Edit(std::move(rows));
  }
  ASSERT_TRUE(session.Undo());
  EXPECT_EQ(session.Rows()[0].columns[COLUMN_NAME], "y");
  EXPECT_FALSE(session.Undo()) << "only one step of this size fits";
  ASSERT_TRUE(session.Redo());
  EXPECT_EQ(session.Rows()[0].columns[COLUMN_NAME], "z");
}

}  // namespace
}  // namespace zonewright

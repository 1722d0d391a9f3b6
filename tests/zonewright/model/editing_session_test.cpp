/*
 * Drives an EditingSession through opening, editing, undoing, revoking and saving, and checks the
 * rows, the reported changes and the flags along the way. Small parameter files are written to a
 * temporary directory, loaded by Open and edited by row index. The rows last loaded or saved act
 * as the snapshot, against which the pending changes, and the change flag after an undo or a redo,
 * are judged. The two table tests also apply each reported RowChange to the earlier rows, so a
 * change that looks plausible but does not lead to the new rows fails.
 */
#include "editing_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace zonewright {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A parameter file whose partitions of 1 MB each lie end to end.
std::string ParameterText(const Names& names) {
  // With the names a and b this gives 0x800@0x0(a),0x800@0x800(b) after the prefix. The numbers
  // count units of 512 bytes: 0x800 is 2048, and 2048 * 512 is 1 MB.
  std::string text = "CMDLINE:mtdparts=dev:";
  for (std::size_t i = 0; i < names.size(); ++i) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "%s0x800@0x%zX(", i == 0 ? "" : ",", i * 0x800);
    text += entry + names[i] + ")";
  }
  return text + "\n";
}

std::string ReadText(const fs::path& path) {
  // Binary mode keeps line ends as they are, so the exact bytes written by a save can be compared.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Names NamesOf(const std::vector<PartitionRow>& rows) {
  Names names;
  for (const auto& row : rows) names.push_back(row.columns[COLUMN_NAME]);
  return names;
}

// Whoever shows the rows applies a change to what it shows: the rows before `first` and after the
// removed ones stay, the inserted ones come from the new rows. That must give the new rows.
void ExpectChangeLeadsTo(const std::vector<PartitionRow>& before, const RowChange& change,
                         const std::vector<PartitionRow>& after) {
  // These checks come before the iterator arithmetic, which would otherwise run past the ends; the
  // first also keeps the unsigned subtraction in the third from wrapping. A failed ASSERT leaves
  // only this function, and the calling test goes on.
  ASSERT_LE(change.first + change.removed, before.size());
  ASSERT_LE(change.first + change.inserted, after.size());
  ASSERT_EQ(before.size() - change.removed + change.inserted, after.size());
  std::vector<PartitionRow> shown(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(change.first));
  const auto inserted = after.begin() + static_cast<std::ptrdiff_t>(change.first);
  shown.insert(shown.end(), inserted, inserted + static_cast<std::ptrdiff_t>(change.inserted));
  shown.insert(shown.end(), before.begin() + static_cast<std::ptrdiff_t>(change.first + change.removed), before.end());
  EXPECT_EQ(shown, after);
}

// gtest makes a new fixture for each test, so each starts with its own directory and a session in
// which no file is open.
class EditingSessionTest : public testing::Test {
 protected:
  fs::path File(const std::string& name, const Names& names) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << ParameterText(names);
    return path;
  }

  qv::test::temp_dir dir_;
  qv::test::temp_dir program_dir_;
  EditingSession session_;
};

enum class Action { Open, OpenEmpty, Delete, Rename, ResizeToItsSize, InsertAfterFirst, Undo, Redo, Revoke, Save };

// One editing session, step by step: the rows, the change each step reports, the change flag and
// what can be undone and redone after each step.
TEST_F(EditingSessionTest, UndoRedoAndTheChangeFlag) {
  const Names loaded{"a", "b", "c"};
  const Names deleted{"a", "c"};
  const Names renamed{"a", "d"};
  const fs::path first_file = File("first.txt", loaded);
  const fs::path second_file = File("second.txt", renamed);
  const fs::path empty_file = dir_ / "empty.txt";
  std::ofstream(empty_file) << "FIRMWARE_VER:1.0\n";
  constexpr auto none = std::nullopt;
  // Rows from `first` on are replaced: deleting b gives first 1, 2 removed and 1 inserted, because
  // c moves to b's place at 1 MB and so counts as a changed row. The fourth value is the row
  // selected afterwards, if any. Every step starts from the state the one before it left, so steps
  // cannot be reordered or dropped alone.
  const struct {
    const char* name;
    Action action;
    std::optional<RowChange> change;  // nullopt: nothing changed (an undo with no step, a save)
    Names rows;
    bool changed;
    bool can_undo;
    bool can_redo;
  } steps[] = {
      {"open", Action::Open, RowChange{0, 0, 3, none}, loaded, false, false, false},
      {"delete b: c moves up", Action::Delete, RowChange{1, 2, 1, none}, deleted, true, true, false},
      {"rename c: the selection stays", Action::Rename, RowChange{1, 1, 1, 1}, renamed, true, true, false},
      {"undo the rename", Action::Undo, RowChange{1, 1, 1, none}, deleted, true, true, true},
      {"undo back to the snapshot clears the flag", Action::Undo, RowChange{1, 1, 2, none}, loaded, false, false,
       true},
      {"nothing more to undo", Action::Undo, none, loaded, false, false, true},
      {"redo the delete", Action::Redo, RowChange{1, 2, 1, none}, deleted, true, true, true},
      {"save keeps the history", Action::Save, none, deleted, false, true, true},
      {"undo past the save", Action::Undo, RowChange{1, 1, 2, none}, loaded, true, false, true},
      {"redo to the saved rows", Action::Redo, RowChange{1, 2, 1, none}, deleted, false, true, true},
      {"redo the rename", Action::Redo, RowChange{1, 1, 1, none}, renamed, true, true, false},
      {"nothing more to redo", Action::Redo, none, renamed, true, true, false},
      {"revoke is a step", Action::Revoke, RowChange{1, 1, 1, none}, deleted, false, true, false},
      {"undo the revoke", Action::Undo, RowChange{1, 1, 1, none}, renamed, true, true, true},
      {"an edit that changes no row sets the flag but is no step", Action::ResizeToItsSize, RowChange{2, 0, 0, none},
       renamed, true, true, true},
      {"an edit ends the redo", Action::InsertAfterFirst, RowChange{1, 0, 1, 0}, {"a", "No_Name", "d"}, true, true,
       false},
      {"undo the edit", Action::Undo, RowChange{1, 1, 0, none}, renamed, true, true, true},
      {"a file without partitions keeps the rows and the history", Action::OpenEmpty, none, renamed, true, true,
       true},
      {"and nothing is the snapshot any more", Action::Undo, RowChange{1, 1, 1, none}, deleted, true, true, true},
      {"opening starts a new history", Action::Open, RowChange{1, 1, 1, none}, renamed, false, false, false},
  };
  bool opened_first = false;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    // A copy, since the step below changes the session's rows and the reported change has to be
    // applied to the earlier ones.
    const auto before = session_.Rows();
    std::optional<RowChange> change;
    switch (step.action) {
      case Action::Open: {
        const auto opened = session_.Open(opened_first ? second_file : first_file);
        ASSERT_TRUE(opened) << opened.error().full_text();
        EXPECT_TRUE(opened->dropped_pieces.empty());
        change = opened->change;
        opened_first = true;
        break;
      }
      // A file without partitions opens without error, yet the rows and the history stay. From
      // then on no rows count as unchanged: the next undo returns to a and c, the rows last saved,
      // and the flag is still set.
      case Action::OpenEmpty: {
        const auto opened = session_.Open(empty_file);
        ASSERT_TRUE(opened) << opened.error().full_text();
        change = opened->change;
        EXPECT_EQ(session_.File(), first_file) << "the current file stays";
        break;
      }
      case Action::Delete: change = session_.Delete(1).value(); break;
      case Action::Rename: change = session_.Modify(1, "d", "1", SizeUnit::MB).value(); break;
      // 1024 KB is the 1 MB the row already has, so the rows stay equal and the change is empty,
      // with `first` at the row count, 2. The flag is set all the same, but the history gains no
      // step and the pending redo survives.
      case Action::ResizeToItsSize: change = session_.Modify(0, "a", "1024", SizeUnit::KB).value(); break;
      case Action::InsertAfterFirst: change = session_.InsertBackward(0).value(); break;
      case Action::Undo: change = session_.Undo(); break;
      case Action::Redo: change = session_.Redo(); break;
      // Revoke goes back to the snapshot rows and is itself recorded, so it ends the redo and can
      // be undone.
      case Action::Revoke: change = session_.Revoke(); break;
      case Action::Save: ASSERT_TRUE(session_.Save()); break;
    }
    EXPECT_EQ(change, step.change);
    if (change) ExpectChangeLeadsTo(before, *change, session_.Rows());
    EXPECT_EQ(NamesOf(session_.Rows()), step.rows);
    EXPECT_EQ(session_.Changed(), step.changed);
    EXPECT_EQ(session_.CanUndo(), step.can_undo);
    EXPECT_EQ(session_.CanRedo(), step.can_redo);
  }
}

// Each editing operation on the rows of a freshly opened file: what it reports, what the rows
// and the flag are afterwards. A failure or an operation that changes no row leaves both alone.
TEST_F(EditingSessionTest, EachOperationReportsWhatItChanged) {
  using Operation = std::function<EditResult<RowChange>(EditingSession&)>;
  // Making a 2 MB long moves b and c, so all 3 rows are replaced, while a rename replaces one.
  // SetHidden and SetFlags on row 3, which does not exist, report an empty change at that index,
  // whereas Delete refuses it. A row's own texts leave the flag clear, unlike the same size given
  // in another unit in the test above.
  const struct {
    const char* name;
    Operation operation;
    std::optional<RowChange> change;  // nullopt: refused
    Names rows;
    bool changed;
  } cases[] = {
      {"rename", [](auto& s) { return s.Modify(0, "x", "1", SizeUnit::MB); }, RowChange{0, 1, 1, 0}, {"x", "b", "c"},
       true},
      {"resize lays out the rows after it", [](auto& s) { return s.Modify(0, "a", "2", SizeUnit::MB); },
       RowChange{0, 3, 3, std::nullopt}, {"a", "b", "c"}, true},
      {"modify with the row's own texts", [](auto& s) { return s.Modify(1, "b", "1", SizeUnit::MB); },
       RowChange{1, 0, 0, 1}, {"a", "b", "c"}, false},
      {"modify with a bad size is refused", [](auto& s) { return s.Modify(1, "x", "2x", SizeUnit::MB); },
       std::nullopt, {"a", "b", "c"}, false},
      {"a bad name is refused", [](auto& s) { return s.Modify(1, "x,y", "1", SizeUnit::MB); }, std::nullopt,
       {"a", "b", "c"}, false},
      {"delete the last row", [](auto& s) { return s.Delete(2); }, RowChange{2, 1, 0, std::nullopt}, {"a", "b"},
       true},
      {"delete a row that is not there", [](auto& s) { return s.Delete(3); }, std::nullopt, {"a", "b", "c"}, false},
      {"insert forward: the selected row moves down", [](auto& s) { return s.InsertForward(1); },
       RowChange{1, 0, 1, 2}, {"a", "No_Name", "b", "c"}, true},
      {"insert forward without a selection", [](auto& s) { return s.InsertForward(std::nullopt); },
       RowChange{0, 0, 1, std::nullopt}, {"No_Name", "a", "b", "c"}, true},
      {"insert backward after the last row", [](auto& s) { return s.InsertBackward(2); }, RowChange{3, 0, 1, 2},
       {"a", "b", "c", "No_Name"}, true},
      {"hide", [](auto& s) { return s.SetHidden(1, true); }, RowChange{1, 1, 1, 1}, {"a", "b", "c"}, true},
      {"show a row that is shown", [](auto& s) { return s.SetHidden(1, false); }, RowChange{1, 0, 0, 1},
       {"a", "b", "c"}, false},
      {"hide a row that is not there", [](auto& s) { return s.SetHidden(3, true); },
       RowChange{3, 0, 0, std::nullopt}, {"a", "b", "c"}, false},
      {"set flags", [](auto& s) { return s.SetFlags(1, PartitionFlags{true, false, true}); }, RowChange{1, 1, 1, 1},
       {"a", "b", "c"}, true},
      {"set the flags a row has", [](auto& s) { return s.SetFlags(1, PartitionFlags{}); }, RowChange{1, 0, 0, 1},
       {"a", "b", "c"}, false},
      {"set flags on a row that is not there", [](auto& s) { return s.SetFlags(3, PartitionFlags{true, false, false}); },
       RowChange{3, 0, 0, std::nullopt}, {"a", "b", "c"}, false},
  };
  const fs::path file = File("parameter.txt", {"a", "b", "c"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A session of its own for each case keeps rows and history apart; no case saves, so the file
    // can be shared.
    EditingSession session;
    ASSERT_TRUE(session.Open(file));
    const auto before = session.Rows();
    const auto change = c.operation(session);
    ASSERT_EQ(change.has_value(), c.change.has_value());
    if (change) {
      EXPECT_EQ(*change, *c.change);
      ExpectChangeLeadsTo(before, *change, session.Rows());
    } else {
      EXPECT_EQ(session.Rows(), before);
    }
    EXPECT_EQ(NamesOf(session.Rows()), c.rows);
    EXPECT_EQ(session.Changed(), c.changed);
    // In these cases every change of the rows is one step, so undo is possible just when the flag
    // is set.
    EXPECT_EQ(session.CanUndo(), c.changed);
  }
}

// A grow partition renamed without ":grow" is saved so; Revoke shows it with ":grow" again. Both
// forms are the saved table, so undoing and redoing between them leaves the flag clear.
TEST_F(EditingSessionTest, EitherFormOfTheSnapshotClearsTheFlag) {
  const fs::path file = dir_ / "grow.txt";
  // A size of - means the rest of the device. Open shows this partition as data:grow although the
  // file has only data.
  std::ofstream(file) << "CMDLINE:mtdparts=dev:0x800@0x0(a),-@0x800(data)\n";
  ASSERT_TRUE(session_.Open(file));
  ASSERT_EQ(session_.Rows()[1].columns[COLUMN_NAME], "data:grow");
  ASSERT_TRUE(session_.Modify(1, "data", "", SizeUnit::MB));
  ASSERT_TRUE(session_.Save());
  ASSERT_EQ(ReadText(file), "CMDLINE:mtdparts=dev:0x00000800@0x00000000(a),-@0x00000800(data)\n");
  // Revoke restores the form with :grow and adds a step, which is what the Undo below takes back.
  session_.Revoke();
  EXPECT_EQ(session_.Rows()[1].columns[COLUMN_NAME], "data:grow");
  EXPECT_FALSE(session_.Changed());
  ASSERT_TRUE(session_.Undo());
  EXPECT_EQ(session_.Rows()[1].columns[COLUMN_NAME], "data");
  EXPECT_FALSE(session_.Changed());
  ASSERT_TRUE(session_.Redo());
  EXPECT_FALSE(session_.Changed());
}

// What a save would write is compared with the rows last loaded or saved, whatever step led there.
TEST_F(EditingSessionTest, PendingChangesAreThoseOfTheRowsSinceTheLastLoadOrSave) {
  ASSERT_TRUE(session_.Open(File("pending.txt", {"a", "b", "c"})));
  EXPECT_TRUE(session_.PendingChanges().empty());
  ASSERT_TRUE(session_.Delete(1));
  // c has moved up to b's place, but only the deletion is listed; the shift that follows from it
  // is not.
  const std::vector<PendingChange> b_deleted{{PendingChangeKind::Deleted, "b", "", "", ""}};
  EXPECT_EQ(session_.PendingChanges(), b_deleted);
  ASSERT_TRUE(session_.Save());
  EXPECT_TRUE(session_.PendingChanges().empty()) << "the rows as written";
  // Hiding and showing again are two steps that end at the saved rows. An edit sets the flag
  // without comparing, so it stays set, while the pending changes come from a comparison.
  session_.SetHidden(0, true);
  session_.SetHidden(0, false);
  EXPECT_TRUE(session_.Changed());
  EXPECT_TRUE(session_.PendingChanges().empty()) << "the flag is set, but no row differs";
  ASSERT_TRUE(session_.Undo());
  EXPECT_EQ(session_.PendingChanges(), (std::vector<PendingChange>{{PendingChangeKind::Hidden, "a", "", "", ""}}));
  session_.Revoke();
  EXPECT_TRUE(session_.PendingChanges().empty());
  // These take back the revoke, the hiding and the delete, in that order.
  ASSERT_TRUE(session_.Undo());
  ASSERT_TRUE(session_.Undo());
  ASSERT_TRUE(session_.Undo());  // back before the save: b is there again
  // The snapshot is still the saved a and c, so b appears as inserted, with a as the row before
  // it.
  EXPECT_EQ(session_.PendingChanges(),
            (std::vector<PendingChange>{{PendingChangeKind::Inserted, "b", "a", "", ""}}));
}

// Nothing is checked or written before a file is open; afterwards the check sees the rows as they
// are, and a save writes them and clears the flag. A failed open or save changes nothing.
TEST_F(EditingSessionTest, TheLayoutCheckAndTheSaveWorkOnTheCurrentFile) {
  // Rows can be edited without a file; the Open below replaces this row along with the rest.
  ASSERT_TRUE(session_.InsertForward(std::nullopt));
  EXPECT_TRUE(session_.LayoutProblems().empty()) << "no file is open";
  EXPECT_FALSE(session_.Save());
  EXPECT_TRUE(session_.Changed());

  const fs::path file = File("parameter.txt", {"a", "b"});
  ASSERT_TRUE(session_.Open(file));
  EXPECT_FALSE(session_.Open(dir_ / "missing.txt"));
  EXPECT_EQ(session_.File(), file);
  EXPECT_EQ(NamesOf(session_.Rows()), (Names{"a", "b"}));
  EXPECT_TRUE(session_.LayoutProblems().empty());
  // The new row has size 0 and takes b's offset, so b stays at 0x800, as the saved text below
  // shows.
  ASSERT_TRUE(session_.InsertForward(1));
  const auto problems = session_.LayoutProblems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].kind, LayoutProblemKind::SizeZero);
  EXPECT_EQ(problems[0].row, 1u);

  ASSERT_TRUE(session_.Save());
  EXPECT_FALSE(session_.Changed());
  EXPECT_EQ(ReadText(file),
            "CMDLINE:mtdparts=dev:0x00000800@0x00000000(a),0x00000000@0x00000800(No_Name),"
            "0x00000800@0x00000800(b)\n");
  EXPECT_EQ(session_.Snapshot().size(), 3u);
}

// The rows as they are, on a device of the given size: a (1MB at 0), No_Name (0 at 1 MB) and b
// (1MB at 1 MB) on a device of 1 MB.
TEST_F(EditingSessionTest, TheLayoutCheckKnowsTheDeviceWhenItsSizeIsGiven) {
  ASSERT_TRUE(session_.Open(File("parameter.txt", {"a", "b"})));
  ASSERT_TRUE(session_.InsertForward(1));
  const auto kinds = [](const std::vector<LayoutProblem>& problems) {
    std::vector<std::pair<LayoutProblemKind, std::size_t>> found;
    for (const auto& problem : problems) found.emplace_back(problem.kind, problem.row);
    return found;
  };
  using Found = std::vector<std::pair<LayoutProblemKind, std::size_t>>;
  EXPECT_EQ(kinds(session_.LayoutProblems()), (Found{{LayoutProblemKind::SizeZero, 1}}));
  // b ends at exactly 2 MB, and ending at the device's end is allowed.
  EXPECT_EQ(kinds(session_.LayoutProblems({2 * 1024 * 1024, {}, {}})), (Found{{LayoutProblemKind::SizeZero, 1}}));
  // On 1 MB the empty row is reported too: it starts at the end, where no byte of the device is
  // left, although its own end does not pass it.
  EXPECT_EQ(kinds(session_.LayoutProblems({1024 * 1024, {}, {}})),
            (Found{{LayoutProblemKind::SizeZero, 1}, {LayoutProblemKind::PastDeviceEnd, 1},
                   {LayoutProblemKind::PastDeviceEnd, 2}}));
}

TEST_F(EditingSessionTest, TheOldestStepsGoWhenTheHistoryOutgrowsItsBudget) {
  // A list of half the budget makes the limit bite after very few steps. Each rename touches one
  // row, yet just one undo remains of three, so a step costs by the length of the list and not by
  // the rows it changed.
  Names half;
  for (std::size_t i = 0; i < EditingSession::HISTORY_ROW_BUDGET / 2; ++i) half.push_back("p" + std::to_string(i));
  ASSERT_TRUE(session_.Open(File("long.txt", half)));
  for (const char* name : {"x", "y", "z"}) {
    ASSERT_TRUE(session_.Modify(0, name, "1", SizeUnit::MB));
  }
  // Undo leads from z to y. The steps before it were dropped, so x can no longer be reached, while
  // redo still works.
  ASSERT_TRUE(session_.Undo());
  EXPECT_EQ(session_.Rows()[0].columns[COLUMN_NAME], "y");
  EXPECT_FALSE(session_.Undo()) << "only one step of this size fits";
  ASSERT_TRUE(session_.Redo());
  EXPECT_EQ(session_.Rows()[0].columns[COLUMN_NAME], "z");
}

}  // namespace
}  // namespace zonewright

#pragma once
// One editing session on a parameter file: the current file, the working rows, the snapshot of
// the table as last loaded or saved, whether the rows differ from it (the change flag), and the
// undo and redo history of the rows. Every operation says what it did to the rows, so whoever
// shows them redraws just that; the rules of the flag and of the history live here.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layout_check.h"
#include "line_check.h"
#include "partition_editing.h"
#include "partition_row.h"
#include "pending_changes.h"
#include "result.h"

namespace zonewright {

// What an operation did to the rows: the old rows [first, first + removed) became the new rows
// [first, first + inserted); the rows before and after are as they were (those after moved by
// inserted - removed). `selection` is the row selected afterwards (none when nullopt).
struct RowChange {
  std::size_t first = 0;
  std::size_t removed = 0;
  std::size_t inserted = 0;
  std::optional<std::size_t> selection;

  friend bool operator==(const RowChange&, const RowChange&) = default;
};

// A parameter file that was read: what its rows did to the rows shown (nullopt when the file has
// no partitions and nothing changed), and the pieces of its partition list that were dropped.
struct OpenedFile {
  std::optional<RowChange> change;
  std::vector<std::string> dropped_pieces;
};

class EditingSession {
 public:
  // The history keeps at most this many rows over all its steps (a few tens of MB); the oldest
  // steps are forgotten first. A table of 20 partitions keeps thousands of steps, one of 10,000
  // still some dozens.
  static constexpr std::size_t HISTORY_ROW_BUDGET = 200000;

  const std::vector<PartitionRow>& Rows() const { return rows_; }
  const std::vector<PartitionRecord>& Snapshot() const { return snapshot_; }
  const std::filesystem::path& File() const { return file_; }
  bool Changed() const { return changed_; }
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // What a save would write that the file does not hold yet; nothing while the flag is clear.
  std::vector<PendingChange> PendingChanges() const;

  // Reads a parameter file. Its partitions become the rows and the snapshot, it becomes the
  // current file, the flag is cleared and a new history starts; the selection goes. A file
  // without partitions only empties the snapshot: the rows, the current file, the flag and the
  // history stay. An unreadable file changes nothing.
  qv::result<OpenedFile> Open(const std::filesystem::path& file);

  // The editing operations on row `selected` (see partition_editing.h). A failure changes
  // nothing. An operation that changes a row sets the flag and is a step of the history, which
  // ends every redo; one that leaves the rows as they are changes nothing.
  //
  // Modify: a rename keeps the selection, a resize lays out the rows after it and drops it.
  EditResult<RowChange> Modify(std::size_t selected, std::string_view name, std::string_view size_text,
                               SizeUnit checked);
  // Modify's resize with the size in bytes (ResizePartition): the selection goes.
  EditResult<RowChange> Resize(std::size_t selected, std::string_view name, std::int64_t size);
  // The rows become `records`, a whole table given at once (a layout script): a name that no row
  // has is checked as a typed one, a name the file already holds stays as it is. The selection goes.
  EditResult<RowChange> Replace(const std::vector<PartitionRecord>& records);
  // Delete: the selection goes.
  EditResult<RowChange> Delete(std::size_t selected);
  // Insert Forward and Backward: the selected row stays selected where it moved to.
  EditResult<RowChange> InsertForward(std::optional<std::size_t> selected);
  EditResult<RowChange> InsertBackward(std::optional<std::size_t> selected);
  // Hide and Show: the selection stays.
  RowChange SetHidden(std::size_t selected, bool hidden);
  // The flags the kernel reads after the name (ro, lk, slc) of row `selected`: the selection stays.
  RowChange SetFlags(std::size_t selected, PartitionFlags flags);

  // The rows go back to the snapshot, as a step of its own (when a row differs); the flag is
  // cleared and the selection goes.
  RowChange Revoke();
  // The rows before the last step, or after the last undone one; the selection goes. The flag is
  // set unless the rows are then back to the snapshot. nullopt, changing nothing, when there is
  // no such step.
  std::optional<RowChange> Undo();
  std::optional<RowChange> Redo();

  // What the layout check finds in the rows about to be saved (on a device of the settings' size
  // when it is known), and what the kernel will do with the CMDLINE line as the save writes it;
  // nothing when no file is open or a row cannot be read back (the save itself reports those).
  std::vector<LayoutProblem> LayoutProblems(const LineCheckSettings& settings = {}) const;
  // Writes the rows into the current file (see SaveParameterFile). The rows as written become
  // the snapshot and the flag is cleared; the history stays. A failure changes nothing.
  qv::result<void> Save();

 private:
  bool ShowsSnapshot() const;
  RowChange Edit(std::vector<PartitionRow> rows, RowChange change);
  void RecordStep(std::vector<PartitionRow> previous);
  void KeepWithinBudget();

  std::filesystem::path file_;
  std::vector<PartitionRow> rows_;
  std::vector<PartitionRecord> snapshot_;
  // The rows as they stood at the last load or save. Revoke shows the snapshot in its own form
  // (a grow partition renamed without ":grow" gets it back), so either form counts as the snapshot.
  std::vector<PartitionRow> snapshot_rows_;
  bool changed_ = false;
  std::deque<std::vector<PartitionRow>> undo_;
  std::deque<std::vector<PartitionRow>> redo_;
  std::size_t history_rows_ = 0;
};

}  // namespace zonewright

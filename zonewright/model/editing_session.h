#pragma once
// One editing session on a partition table: the working rows, the snapshot of the table as last
// loaded or saved, whether the rows differ from it (the change flag), and the undo and redo
// history of the rows. The window shows the rows and calls these operations; the rules of the
// flag and of the history live here.
#include <cstddef>
#include <deque>
#include <vector>

#include "partition_row.h"

namespace zonewright {

class EditingSession {
 public:
  // The history keeps at most this many rows over all its steps (a few tens of MB); the oldest
  // steps are forgotten first. A table of 20 partitions keeps thousands of steps, one of 10,000
  // still some dozens.
  static constexpr std::size_t HISTORY_ROW_BUDGET = 200000;

  const std::vector<PartitionRow>& Rows() const { return rows_; }
  const std::vector<PartitionRecord>& Snapshot() const { return snapshot_; }
  bool Changed() const { return changed_; }
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }

  // A file's partitions were read: they become the rows and the snapshot, the flag is cleared and
  // a new history starts.
  void Load(std::vector<PartitionRecord> records);
  // A file without partitions was read: the snapshot is emptied; the rows, the flag and the
  // history stay.
  void ClearSnapshot();
  // An editing operation produced `rows`. The flag is set, whether or not a row differs; a step
  // is recorded only when one does, and it ends every redo.
  void Edit(std::vector<PartitionRow> rows);
  // The rows go back to the snapshot, as a step of its own; the flag is cleared.
  void Revoke();
  // The rows were written and read back as `snapshot`; the flag is cleared, the history stays.
  void Saved(std::vector<PartitionRecord> snapshot);
  // The rows before the last step, or after the last undone one. The flag is set unless the rows
  // are then back to the snapshot. false, changing nothing, when there is no such step.
  bool Undo();
  bool Redo();

 private:
  bool ShowsSnapshot() const;
  void RecordStep(std::vector<PartitionRow> previous);
  void KeepWithinBudget();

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

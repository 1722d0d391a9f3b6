#include "editing_session.h"

#include <algorithm>
#include <utility>

#include "file_io.h"
#include "parameter_file.h"

namespace zonewright {
namespace {

// What a step costs the history: its rows, and one for the step itself, so that even steps of an
// empty table are bounded.
std::size_t CostOf(const std::vector<PartitionRow>& rows) { return rows.size() + 1; }

// The change from `before` to `after`: the rows the two share at either end stay as they are.
RowChange ChangeBetween(const std::vector<PartitionRow>& before, const std::vector<PartitionRow>& after,
                        std::optional<std::size_t> selection) {
  const std::size_t shorter = std::min(before.size(), after.size());
  std::size_t first = 0;
  while (first < shorter && before[first] == after[first]) ++first;
  std::size_t shared_tail = 0;
  while (first + shared_tail < shorter &&
         before[before.size() - 1 - shared_tail] == after[after.size() - 1 - shared_tail]) {
    ++shared_tail;
  }
  return {first, before.size() - first - shared_tail, after.size() - first - shared_tail, selection};
}

// An operation that left every row as it was, on row `selected`.
RowChange NoChange(std::size_t selected) { return {selected, 0, 0, selected}; }

}  // namespace

qv::result<OpenedFile> EditingSession::Open(const std::filesystem::path& file) {
  auto table = QV_TRY(LoadParameterFile(file));
  if (table.records.empty()) {
    // Nothing to edit: what is shown stays, but none of it is the file's table any more.
    snapshot_.clear();
    snapshot_rows_.clear();
    return OpenedFile{};
  }
  auto rows = RecordsToRows(table.records);
  const RowChange change = ChangeBetween(rows_, rows, std::nullopt);
  file_ = file;
  snapshot_ = std::move(table.records);
  rows_ = std::move(rows);
  snapshot_rows_ = rows_;
  changed_ = false;
  undo_.clear();
  redo_.clear();
  history_rows_ = 0;
  return OpenedFile{change, std::move(table.dropped_pieces)};
}

EditResult<RowChange> EditingSession::Modify(std::size_t selected, std::string_view name,
                                             std::string_view size_text, SizeUnit checked) {
  auto modification = QV_TRY(ModifyPartition(rows_, selected, name, size_text, checked));
  switch (modification.kind) {
    case ModifyKind::Unchanged:
      return NoChange(selected);
    case ModifyKind::Renamed:
      return Edit(std::move(modification.rows), RowChange{selected, 1, 1, selected});
    case ModifyKind::Resized: {
      const RowChange change = ChangeBetween(rows_, modification.rows, std::nullopt);
      return Edit(std::move(modification.rows), change);
    }
  }
  std::unreachable();
}

EditResult<RowChange> EditingSession::Resize(std::size_t selected, std::string_view name, std::int64_t size) {
  auto rows = QV_TRY(ResizePartition(rows_, selected, name, size));
  const RowChange change = ChangeBetween(rows_, rows, std::nullopt);
  return Edit(std::move(rows), change);
}

EditResult<RowChange> EditingSession::Replace(const std::vector<PartitionRecord>& records) {
  for (const auto& record : records) {
    const bool known = std::any_of(rows_.begin(), rows_.end(), [&record](const PartitionRow& row) {
      return row.columns[COLUMN_NAME] == record.name;
    });
    if (!known) {
      QV_TRY(CheckName(record.name));
    }
    if (record.offset < 0)
      return std::unexpected(EditFailure{EditError::InvalidLayout, "a partition cannot start below offset 0"});
  }
  auto rows = RecordsToRows(records);
  const RowChange change = ChangeBetween(rows_, rows, std::nullopt);
  return Edit(std::move(rows), change);
}

EditResult<RowChange> EditingSession::Delete(std::size_t selected) {
  auto rows = QV_TRY(DeletePartition(rows_, selected));
  const RowChange change = ChangeBetween(rows_, rows, std::nullopt);
  return Edit(std::move(rows), change);
}

EditResult<RowChange> EditingSession::InsertForward(std::optional<std::size_t> selected) {
  auto insertion = QV_TRY(zonewright::InsertForward(rows_, selected));
  return Edit(std::move(insertion.rows), RowChange{insertion.inserted, 0, 1, insertion.selected});
}

EditResult<RowChange> EditingSession::InsertBackward(std::optional<std::size_t> selected) {
  auto insertion = QV_TRY(zonewright::InsertBackward(rows_, selected));
  return Edit(std::move(insertion.rows), RowChange{insertion.inserted, 0, 1, insertion.selected});
}

RowChange EditingSession::SetHidden(std::size_t selected, bool hidden) {
  if (selected >= rows_.size()) return {rows_.size(), 0, 0, std::nullopt};
  auto rows = rows_;
  if (!SetRowHidden(rows[selected], hidden)) return NoChange(selected);
  return Edit(std::move(rows), RowChange{selected, 1, 1, selected});
}

RowChange EditingSession::SetFlags(std::size_t selected, PartitionFlags flags) {
  if (selected >= rows_.size()) return {rows_.size(), 0, 0, std::nullopt};
  if (rows_[selected].flags == flags) return NoChange(selected);
  auto rows = rows_;
  rows[selected].flags = flags;
  return Edit(std::move(rows), RowChange{selected, 1, 1, selected});
}

RowChange EditingSession::Revoke() {
  auto shown = RecordsToRows(snapshot_);
  const RowChange change = ChangeBetween(rows_, shown, std::nullopt);
  if (shown != rows_) RecordStep(std::exchange(rows_, std::move(shown)));
  changed_ = false;
  return change;
}

std::optional<RowChange> EditingSession::Undo() {
  if (undo_.empty()) return std::nullopt;
  const RowChange change = ChangeBetween(rows_, undo_.back(), std::nullopt);
  redo_.push_back(std::move(rows_));
  rows_ = std::move(undo_.back());
  undo_.pop_back();
  history_rows_ = history_rows_ + CostOf(redo_.back()) - CostOf(rows_);
  changed_ = !ShowsSnapshot();
  return change;
}

std::optional<RowChange> EditingSession::Redo() {
  if (redo_.empty()) return std::nullopt;
  const RowChange change = ChangeBetween(rows_, redo_.back(), std::nullopt);
  undo_.push_back(std::move(rows_));
  rows_ = std::move(redo_.back());
  redo_.pop_back();
  history_rows_ = history_rows_ + CostOf(undo_.back()) - CostOf(rows_);
  changed_ = !ShowsSnapshot();
  KeepWithinBudget();
  return change;
}

std::vector<LayoutProblem> EditingSession::LayoutProblems(const LineCheckSettings& settings) const {
  if (file_.empty()) return {};
  const auto records = RowsToRecords(rows_);
  if (!records) return {};
  auto problems = CheckLayout(*records, settings.device_size);
  // What the kernel will do with the line as the save writes it. A file that cannot be read now
  // is the save's to report.
  const auto original = qv::read_file(file_);
  if (!original) return problems;
  const std::string_view before(reinterpret_cast<const char*>(original->data()), original->size());
  std::vector<PartitionRecord> visible;
  std::copy_if(records->begin(), records->end(), std::back_inserter(visible),
               [](const PartitionRecord& record) { return !record.hide; });
  const auto line = CheckCmdline(RewriteParameterText(before, visible), *records, settings, before);
  problems.insert(problems.end(), line.problems.begin(), line.problems.end());
  return problems;
}

qv::result<void> EditingSession::Save() {
  snapshot_ = QV_TRY(SaveParameterFile(file_, rows_));
  snapshot_rows_ = rows_;
  changed_ = false;
  return {};
}

std::vector<PendingChange> EditingSession::PendingChanges() const {
  if (!changed_) return {};
  return zonewright::PendingChanges(snapshot_rows_, rows_);
}

bool EditingSession::ShowsSnapshot() const {
  return rows_ == snapshot_rows_ || rows_ == RecordsToRows(snapshot_);
}

// An editing operation produced `rows`. The flag is set whether or not a row differs (a resize to
// the size a row already has still counts as an edit); a step is recorded only when one does.
RowChange EditingSession::Edit(std::vector<PartitionRow> rows, RowChange change) {
  changed_ = true;
  if (rows != rows_) RecordStep(std::exchange(rows_, std::move(rows)));
  return change;
}

// The rows before a new step become the newest undo step; the undone steps are then unreachable.
void EditingSession::RecordStep(std::vector<PartitionRow> previous) {
  for (const auto& step : redo_) history_rows_ -= CostOf(step);
  redo_.clear();
  history_rows_ += CostOf(previous);
  undo_.push_back(std::move(previous));
  KeepWithinBudget();
}

void EditingSession::KeepWithinBudget() {
  while (history_rows_ > HISTORY_ROW_BUDGET && !undo_.empty()) {
    history_rows_ -= CostOf(undo_.front());
    undo_.pop_front();
  }
}

}  // namespace zonewright

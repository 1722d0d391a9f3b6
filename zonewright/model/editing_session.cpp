#include "editing_session.h"

#include <utility>

namespace zonewright {
namespace {

// What a step costs the history: its rows, and one for the step itself, so that even steps of an
// empty table are bounded.
std::size_t CostOf(const std::vector<PartitionRow>& rows) { return rows.size() + 1; }

}  // namespace

void EditingSession::Load(std::vector<PartitionRecord> records) {
  snapshot_ = std::move(records);
  rows_ = RecordsToRows(snapshot_);
  snapshot_rows_ = rows_;
  changed_ = false;
  undo_.clear();
  redo_.clear();
  history_rows_ = 0;
}

void EditingSession::ClearSnapshot() {
  snapshot_.clear();
  snapshot_rows_.clear();
}

void EditingSession::Edit(std::vector<PartitionRow> rows) {
  changed_ = true;
  if (rows == rows_) return;
  RecordStep(std::exchange(rows_, std::move(rows)));
}

void EditingSession::Revoke() {
  auto shown = RecordsToRows(snapshot_);
  if (shown != rows_) RecordStep(std::exchange(rows_, std::move(shown)));
  changed_ = false;
}

void EditingSession::Saved(std::vector<PartitionRecord> snapshot) {
  snapshot_ = std::move(snapshot);
  snapshot_rows_ = rows_;
  changed_ = false;
}

bool EditingSession::Undo() {
  if (undo_.empty()) return false;
  redo_.push_back(std::move(rows_));
  rows_ = std::move(undo_.back());
  undo_.pop_back();
  history_rows_ = history_rows_ + CostOf(redo_.back()) - CostOf(rows_);
  changed_ = !ShowsSnapshot();
  return true;
}

bool EditingSession::Redo() {
  if (redo_.empty()) return false;
  undo_.push_back(std::move(rows_));
  rows_ = std::move(redo_.back());
  redo_.pop_back();
  history_rows_ = history_rows_ + CostOf(undo_.back()) - CostOf(rows_);
  changed_ = !ShowsSnapshot();
  KeepWithinBudget();
  return true;
}

bool EditingSession::ShowsSnapshot() const {
  return rows_ == snapshot_rows_ || rows_ == RecordsToRows(snapshot_);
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

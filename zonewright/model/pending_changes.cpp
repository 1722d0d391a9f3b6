#include "pending_changes.h"

#include <algorithm>
#include <cstddef>

namespace zonewright {
namespace {

// Beyond this many cells the rows between the shared start and end are matched only at their
// ends: the table of a longest common sequence of names would cost too much memory.
constexpr std::size_t MATCH_TABLE_LIMIT = std::size_t{1} << 20;

const std::string& NameOf(const PartitionRow& row) { return row.columns[COLUMN_NAME]; }

std::string JoinedFlags(const PartitionFlags& flags) {
  std::string text;
  for (const std::string& word : FlagWords(flags)) text += (text.empty() ? "" : " ") + word;
  return text;
}

// What changed in one partition that is still there (under a new name when renamed).
void CompareRows(const PartitionRow& before, const PartitionRow& after, std::vector<PendingChange>& changes) {
  if (NameOf(before) != NameOf(after)) {
    changes.push_back({PendingChangeKind::Renamed, NameOf(before), NameOf(after), {}, {}});
  }
  if (before.columns[COLUMN_SIZE] != after.columns[COLUMN_SIZE] || before.exact_size != after.exact_size) {
    changes.push_back(
        {PendingChangeKind::Resized, NameOf(after), {}, before.columns[COLUMN_SIZE], after.columns[COLUMN_SIZE]});
  }
  if (before.Hidden() != after.Hidden()) {
    changes.push_back({after.Hidden() ? PendingChangeKind::Hidden : PendingChangeKind::Shown, NameOf(after), {}, {}, {}});
  }
  if (before.flags != after.flags) {
    changes.push_back(
        {PendingChangeKind::FlagsChanged, NameOf(after), {}, JoinedFlags(before.flags), JoinedFlags(after.flags)});
  }
}

// Pairs of (saved index, now index) with equal names, in order: the longest such sequence.
std::vector<std::pair<std::size_t, std::size_t>> MatchNames(const std::vector<PartitionRow>& saved,
                                                            const std::vector<PartitionRow>& now) {
  std::size_t head = 0;
  const std::size_t shorter = std::min(saved.size(), now.size());
  while (head < shorter && NameOf(saved[head]) == NameOf(now[head])) ++head;
  std::size_t tail = 0;
  while (head + tail < shorter && NameOf(saved[saved.size() - 1 - tail]) == NameOf(now[now.size() - 1 - tail])) {
    ++tail;
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 0; i < head; ++i) pairs.emplace_back(i, i);
  const std::size_t n = saved.size() - head - tail;
  const std::size_t m = now.size() - head - tail;
  if (n > 0 && m > 0 && (n + 1) * (m + 1) <= MATCH_TABLE_LIMIT) {
    // lengths[i][j]: the longest common sequence of the middle rows from i and j on.
    std::vector<std::size_t> lengths((n + 1) * (m + 1), 0);
    const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    for (std::size_t i = n; i-- > 0;) {
      for (std::size_t j = m; j-- > 0;) {
        lengths[at(i, j)] = NameOf(saved[head + i]) == NameOf(now[head + j])
                                ? lengths[at(i + 1, j + 1)] + 1
                                : std::max(lengths[at(i + 1, j)], lengths[at(i, j + 1)]);
      }
    }
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
      if (NameOf(saved[head + i]) == NameOf(now[head + j])) {
        pairs.emplace_back(head + i++, head + j++);
      } else if (lengths[at(i + 1, j)] >= lengths[at(i, j + 1)]) {
        ++i;
      } else {
        ++j;
      }
    }
  }
  for (std::size_t k = tail; k-- > 0;) pairs.emplace_back(saved.size() - 1 - k, now.size() - 1 - k);
  return pairs;
}

// Rows whose names differ but that kept their place and size: renamed where they stood.
bool SamePlace(const PartitionRow& before, const PartitionRow& after) {
  return before.columns[COLUMN_OFFSET] == after.columns[COLUMN_OFFSET] &&
         before.columns[COLUMN_SIZE] == after.columns[COLUMN_SIZE];
}

struct Range {
  std::size_t begin;
  std::size_t end;
  std::size_t size() const { return end - begin; }
};

// Rows between two matched names: as many gone as new are renamed one for one, else they are
// deleted and inserted.
void DescribeUnmatched(const std::vector<PartitionRow>& saved, Range gone, const std::vector<PartitionRow>& now,
                       Range added, std::vector<PendingChange>& changes) {
  if (gone.size() == added.size()) {
    for (std::size_t k = 0; k < gone.size(); ++k) CompareRows(saved[gone.begin + k], now[added.begin + k], changes);
    return;
  }
  for (std::size_t row = gone.begin; row < gone.end; ++row) {
    changes.push_back({PendingChangeKind::Deleted, NameOf(saved[row]), {}, {}, {}});
  }
  for (std::size_t row = added.begin; row < added.end; ++row) {
    changes.push_back(
        {PendingChangeKind::Inserted, NameOf(now[row]), row == 0 ? std::string() : NameOf(now[row - 1]), {}, {}});
  }
}

// The rows between two matched names, where a row that kept its place and size is the same
// partition renamed, and the others are described around it.
void DescribeGap(const std::vector<PartitionRow>& saved, Range gone, const std::vector<PartitionRow>& now,
                 Range added, std::vector<PendingChange>& changes) {
  std::size_t next_saved = gone.begin;
  std::size_t next_now = added.begin;
  const bool searched = gone.size() * added.size() <= MATCH_TABLE_LIMIT;  // else as unmatched, as above
  for (std::size_t i = gone.begin; searched && i < gone.end; ++i) {
    for (std::size_t j = next_now; j < added.end; ++j) {
      if (!SamePlace(saved[i], now[j])) continue;
      DescribeUnmatched(saved, {next_saved, i}, now, {next_now, j}, changes);
      CompareRows(saved[i], now[j], changes);
      next_saved = i + 1;
      next_now = j + 1;
      break;
    }
  }
  DescribeUnmatched(saved, {next_saved, gone.end}, now, {next_now, added.end}, changes);
}

}  // namespace

std::vector<PendingChange> PendingChanges(const std::vector<PartitionRow>& saved, const std::vector<PartitionRow>& now) {
  auto pairs = MatchNames(saved, now);
  pairs.emplace_back(saved.size(), now.size());  // the end of both, after the last gap
  std::vector<PendingChange> changes;
  std::size_t next_saved = 0;
  std::size_t next_now = 0;
  for (const auto& [saved_index, now_index] : pairs) {
    DescribeGap(saved, {next_saved, saved_index}, now, {next_now, now_index}, changes);
    if (saved_index < saved.size()) CompareRows(saved[saved_index], now[now_index], changes);
    next_saved = saved_index + 1;
    next_now = now_index + 1;
  }
  return changes;
}

}  // namespace zonewright

#pragma once
// The edits a save would write, in the terms the user made them: which partitions were resized,
// renamed, deleted, inserted, hidden, shown or given other flags. Found by comparing the rows as
// last loaded or saved with the rows now, so that it holds whatever way (edit, undo, redo) the
// rows got there; the offsets that follow from a resize or a delete are not changes of their own.
#include <string>
#include <vector>

#include "partition_row.h"

namespace zonewright {

enum class PendingChangeKind { Resized, Renamed, Deleted, Inserted, Hidden, Shown, FlagsChanged };

struct PendingChange {
  PendingChangeKind kind = PendingChangeKind::Resized;
  // The partition's name as the list shows it: the old name for Renamed and Deleted, else the
  // name it has now.
  std::string name;
  // Renamed: the new name. Inserted: the row it follows now, empty at the top of the list.
  std::string other;
  // Resized: the size column before and after ("-" for a partition that takes the rest of the
  // device). FlagsChanged: the flags' words before and after, separated by blanks (empty for none).
  std::string before;
  std::string after;

  friend bool operator==(const PendingChange&, const PendingChange&) = default;
};

// The changes from `saved` to `now`, in the order of the rows now (a deleted row where it stood).
// Rows are matched by name; between two matched rows, a row that kept its offset and size under
// another name is renamed, and of the others, as many gone as new are renamed one for one, else
// they are deleted and inserted.
std::vector<PendingChange> PendingChanges(const std::vector<PartitionRow>& saved, const std::vector<PartitionRow>& now);

}  // namespace zonewright

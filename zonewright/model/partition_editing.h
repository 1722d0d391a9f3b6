#pragma once
// The editing operations on the rows of the partition list. Each takes the current rows and
// returns the new rows, or a failure that leaves the caller's rows as they were.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "partition_row.h"

namespace zonewright {

// The unit of the size field: the value of `_size_unit` (None until a row or a radio button chose
// one).
enum class SizeUnit { None = 0, KB = 1, MB = 2 };

enum class EditError {
  InvalidSize,     // the size field cannot be used: the window shows ERR_SIZE
  InvalidName,     // the name would break the partition list in the file
  UnreadableRow,   // a row's offset or size column cannot be read back
  InvalidLayout,   // laying out would give an offset below 0 or beyond 64 bits
};

struct EditFailure {
  EditError error;
  std::string reason;  // one line, for a message box
};

template <class T>
using EditResult = std::expected<T, EditFailure>;

// Checks a name typed for a partition: refused when it holds ",", ";", "@", "(", ")", '"' or a
// line break, which end a name, an entry or the list when the file is read, or a byte the kernel
// reads as white space (also 0xA0, which UTF-8 characters such as "à" hold), at which
// the kernel ends the list.
std::expected<void, EditFailure> CheckName(std::string_view name);

// What the name, offset and size fields and the unit show for a selected row.
struct SelectionFields {
  std::string name;    // column 0
  std::string offset;  // column 1
  std::string size;    // column 3 without its last two characters ("" for a grow row)
  SizeUnit unit;       // KB when column 3 ends with "KB", else MB
};
SelectionFields FieldsOfRow(const PartitionRow& row);

// The size field after a click on the `clicked` radio button while `current` is the chosen unit:
// KB after MB multiplies by 1024, MB after KB divides by 1024 rounding up, anything else keeps
// the value; the result is always written in decimal. nullopt when the field is not integer text
// (or the product would not fit 64 bits): the field stays as it is. The unit becomes `clicked`
// either way.
std::optional<std::string> ConvertSizeText(std::string_view size_text, SizeUnit current,
                                           SizeUnit clicked);

enum class ModifyKind {
  Unchanged,  // size text and name as in the row: nothing to do, the change flag stays
  Renamed,    // only column 0 changed: the selection stays on the row
  Resized,    // the rows were laid out again: show them all again
};

struct Modification {
  ModifyKind kind;
  std::vector<PartitionRow> rows;
};

// Modify on row `selected` with the texts of the name and size fields and the checked radio
// button (None when neither is checked). When `size_text` equals column 3 without its last two
// characters only the name is taken, exactly as typed. Otherwise the row gets the name and the
// size (size text times 1024 for KB or 1048576 for MB; the last row becomes a grow partition and
// its size text is not read) and the rows after it are laid out again end to end.
EditResult<Modification> ModifyPartition(const std::vector<PartitionRow>& rows, std::size_t selected,
                                         std::string_view name, std::string_view size_text,
                                         SizeUnit checked);

// The resize of Modify with the size in bytes: row `selected` gets `name` (checked when it differs
// from the row's) and `size`, and the rows after it are laid out again end to end. The last row
// becomes a grow partition whatever the size; GROW_SIZE is refused for any other row.
EditResult<std::vector<PartitionRow>> ResizePartition(const std::vector<PartitionRow>& rows, std::size_t selected,
                                                      std::string_view name, std::int64_t size);

// Delete on row `selected`: the rows after it move up to its offset.
EditResult<std::vector<PartitionRow>> DeletePartition(const std::vector<PartitionRow>& rows,
                                                      std::size_t selected);

struct Insertion {
  std::vector<PartitionRow> rows;
  std::size_t inserted;                   // index of the new "No_Name" row
  std::optional<std::size_t> selected;    // where the previously selected row is now
};

// Insert Forward: a "No_Name" row of 0MB at the selected row's offset and index (offset 0 at the
// top without a selection). No other row moves.
EditResult<Insertion> InsertForward(const std::vector<PartitionRow>& rows,
                                    std::optional<std::size_t> selected);
// Insert Backward: a "No_Name" row of 0MB at the next row's offset and index; after the last row a
// "No_Name" grow row at the last row's offset; without a selection a 0MB row at the top.
EditResult<Insertion> InsertBackward(const std::vector<PartitionRow>& rows,
                                     std::optional<std::size_t> selected);

// Hide and Show: sets the row's item data (HIDE_MAGIC or 0); false when it already was so.
bool SetRowHidden(PartitionRow& row, bool hidden);

// Lays out records[from..] end to end starting at `start`: each record's offset becomes the running
// value, to which its size is then added (a grow partition subtracts 1). Refused, leaving
// `records` untouched, when an offset would fall below 0 or the sum would not fit 64 bits.
qv::result<void> LayOut(std::vector<PartitionRecord>& records, std::size_t from, std::int64_t start);

}  // namespace zonewright

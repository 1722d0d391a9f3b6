#include "partition_editing.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

#include "integer_text.h"
#include "mtdparts.h"
#include "unicode_text.h"

namespace zonewright {
namespace {

constexpr std::int64_t INT64_LIMIT = std::numeric_limits<std::int64_t>::max();
constexpr const char* NEW_NAME = "No_Name";
constexpr const char* EMPTY_SIZE_TEXT = "0MB";

// What ends a name, an entry or a device's list, in the kernel's reading or in the file's own
// ("," between entries, the last "@" before the last "(" ends the size): a name with any of them
// does not read back as it was typed.
constexpr const char* LIST_CHARACTERS = ",;@()\"";

std::unexpected<EditFailure> Refuse(EditError error, std::string reason) {
  return std::unexpected(EditFailure{error, std::move(reason)});
}

std::string ByteText(char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned char>(byte));
  return buffer;
}

// The UTF-8 character of `name` that holds the byte at `at`, quoted, with its code point: the byte
// alone (as hexadecimal) when it is not part of a well-formed character.
std::string CharacterAround(std::string_view name, std::size_t at) {
  for (std::size_t begin = 0; begin <= at;) {
    const auto character = qv::decode_utf8(name.substr(begin));
    const std::size_t length = character ? character->length : 1;  // a stray byte alone
    if (begin + length > at) {
      if (!character) break;
      char code_point[16];
      std::snprintf(code_point, sizeof code_point, "U+%04X", static_cast<unsigned>(character->code_point));
      return "\"" + std::string(name.substr(begin, character->length)) + "\" (" + code_point + ")";
    }
    begin += length;
  }
  return "the byte " + ByteText(name[at]);
}

// Column 3 without its last two characters: what the size field shows for the row.
std::string_view SizeFieldOf(const PartitionRow& row) {
  const std::string_view size = row.columns[COLUMN_SIZE];
  return size.substr(0, size.size() >= 2 ? size.size() - 2 : 0);
}

EditResult<std::vector<PartitionRecord>> ReadRows(const std::vector<PartitionRow>& rows) {
  auto records = RowsToRecords(rows);
  if (!records) return Refuse(EditError::UnreadableRow, records.error().full_text());
  return std::move(*records);
}

EditResult<std::int64_t> RowOffset(const PartitionRow& row, std::size_t index) {
  const auto offset = ParseIntegerText(row.columns[COLUMN_OFFSET]);
  if (!offset || *offset < 0)
    return Refuse(EditError::UnreadableRow, "row " + std::to_string(index + 1) + ": offset \"" +
                                                row.columns[COLUMN_OFFSET] + "\" is not a number of 0 or more");
  return *offset;
}

// The size typed into the size field, in bytes.
EditResult<std::int64_t> TypedSize(std::string_view size_text, SizeUnit checked) {
  const auto value = ParseIntegerText(size_text);
  if (!value) return Refuse(EditError::InvalidSize, "the size is not a number");
  if (checked == SizeUnit::None) return Refuse(EditError::InvalidSize, "no size unit is chosen");
  // A negative size would be shown and saved as "-", turning the partition into a grow partition.
  if (*value < 0) return Refuse(EditError::InvalidSize, "the size is below 0");
  const std::int64_t unit = checked == SizeUnit::KB ? 1024 : 1024 * 1024;
  if (*value > INT64_LIMIT / unit) return Refuse(EditError::InvalidSize, "the size is too large");
  return *value * unit;
}

EditResult<void> LayOutRows(std::vector<PartitionRecord>& records, std::size_t from, std::int64_t start) {
  auto laid_out = LayOut(records, from, start);
  if (!laid_out) return Refuse(EditError::InvalidLayout, laid_out.error().full_text());
  return {};
}

EditResult<Insertion> InsertRow(const std::vector<PartitionRow>& rows, std::size_t at, PartitionRow row,
                                std::optional<std::size_t> selected) {
  Insertion insertion{rows, at, selected};
  insertion.rows.insert(insertion.rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
  if (selected && *selected >= at) insertion.selected = *selected + 1;
  return insertion;
}

EditResult<void> CheckIndex(const std::vector<PartitionRow>& rows, std::size_t index) {
  if (index >= rows.size())
    return Refuse(EditError::UnreadableRow, "row " + std::to_string(index + 1) + " does not exist");
  return {};
}

}  // namespace

std::expected<void, EditFailure> CheckName(std::string_view name) {
  if (name.find_first_of(LIST_CHARACTERS) != std::string_view::npos)
    return Refuse(EditError::InvalidName, "a partition name cannot contain any of , ; @ ( ) \"");
  if (name.find_first_of("\r\n") != std::string_view::npos)
    return Refuse(EditError::InvalidName, "a partition name cannot contain a line break");
  // The kernel splits its command line at white space, so the list would end inside the name.
  const std::size_t space = NameBreakAt(name);
  if (space == std::string_view::npos) return {};
  if (static_cast<unsigned char>(name[space]) < 0x80)
    return Refuse(EditError::InvalidName, "a partition name cannot contain white space");
  return Refuse(EditError::InvalidName, "a partition name cannot contain " + CharacterAround(name, space) +
                                            ": the kernel splits its command line at its byte " +
                                            ByteText(name[space]));
}

SelectionFields FieldsOfRow(const PartitionRow& row) {
  const std::string_view size = row.columns[COLUMN_SIZE];
  const bool kb = size.size() >= 2 && size.substr(size.size() - 2) == "KB";
  return SelectionFields{row.columns[COLUMN_NAME], row.columns[COLUMN_OFFSET],
                         std::string(SizeFieldOf(row)), kb ? SizeUnit::KB : SizeUnit::MB};
}

std::optional<std::string> ConvertSizeText(std::string_view size_text, SizeUnit current, SizeUnit clicked) {
  auto value = ParseIntegerText(size_text);
  if (!value) return std::nullopt;
  if (clicked == SizeUnit::KB && current == SizeUnit::MB) {
    if (*value > INT64_LIMIT / 1024 || *value < -INT64_LIMIT / 1024) return std::nullopt;
    *value *= 1024;
  } else if (clicked == SizeUnit::MB && current == SizeUnit::KB) {
    // Division truncates towards zero, which already rounds a negative number up.
    *value = *value / 1024 + (*value % 1024 > 0 ? 1 : 0);
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%" PRId64, *value);
  return std::string(buffer);
}

EditResult<Modification> ModifyPartition(const std::vector<PartitionRow>& rows, std::size_t selected,
                                         std::string_view name, std::string_view size_text,
                                         SizeUnit checked) {
  QV_TRY(CheckIndex(rows, selected));
  const PartitionRow& row = rows[selected];
  const bool renamed = name != row.columns[COLUMN_NAME];
  // A name read from the file stays as it is; only a name typed here is checked.
  if (renamed) {
    QV_TRY(CheckName(name));
  }
  // The size text as the row shows it: only the name can have changed (the radio buttons play no
  // part, so "4" in KB still counts as unchanged for a "4MB" row).
  if (size_text == SizeFieldOf(row)) {
    if (!renamed) return Modification{ModifyKind::Unchanged, rows};
    Modification renaming{ModifyKind::Renamed, rows};
    renaming.rows[selected].columns[COLUMN_NAME] = std::string(name);
    return renaming;
  }

  // The last row takes the rest of the device: its size text is not read at all.
  std::int64_t size = GROW_SIZE;
  if (selected + 1 != rows.size()) {
    size = QV_TRY(TypedSize(size_text, checked));
  }
  return Modification{ModifyKind::Resized, QV_TRY(ResizePartition(rows, selected, name, size))};
}

EditResult<std::vector<PartitionRow>> ResizePartition(const std::vector<PartitionRow>& rows, std::size_t selected,
                                                      std::string_view name, std::int64_t size) {
  QV_TRY(CheckIndex(rows, selected));
  if (name != rows[selected].columns[COLUMN_NAME]) {
    QV_TRY(CheckName(name));
  }
  const bool last = selected + 1 == rows.size();
  if (!last && size < 0) return Refuse(EditError::InvalidSize, "only the last partition takes the rest of the device");
  auto records = QV_TRY(ReadRows(rows));
  PartitionRecord& record = records[selected];
  record.name = std::string(name);
  record.size = last ? GROW_SIZE : size;
  std::int64_t start = record.offset;
  if (!last) {
    if (size > INT64_LIMIT - start)
      return Refuse(EditError::InvalidLayout, "the partition would end beyond the largest offset");
    start += size;
  }
  QV_TRY(LayOutRows(records, selected + 1, start));
  return RecordsToRows(records);
}

EditResult<std::vector<PartitionRow>> DeletePartition(const std::vector<PartitionRow>& rows,
                                                      std::size_t selected) {
  QV_TRY(CheckIndex(rows, selected));
  auto records = QV_TRY(ReadRows(rows));
  const std::int64_t start = records[selected].offset;
  records.erase(records.begin() + static_cast<std::ptrdiff_t>(selected));
  QV_TRY(LayOutRows(records, selected, start));
  return RecordsToRows(records);
}

EditResult<Insertion> InsertForward(const std::vector<PartitionRow>& rows,
                                    std::optional<std::size_t> selected) {
  if (!selected) return InsertRow(rows, 0, NewRow(NEW_NAME, 0, EMPTY_SIZE_TEXT), selected);
  QV_TRY(CheckIndex(rows, *selected));
  const auto offset = QV_TRY(RowOffset(rows[*selected], *selected));
  return InsertRow(rows, *selected, NewRow(NEW_NAME, offset, EMPTY_SIZE_TEXT), selected);
}

EditResult<Insertion> InsertBackward(const std::vector<PartitionRow>& rows,
                                     std::optional<std::size_t> selected) {
  if (!selected) return InsertRow(rows, 0, NewRow(NEW_NAME, 0, EMPTY_SIZE_TEXT), selected);
  QV_TRY(CheckIndex(rows, *selected));
  const std::size_t next = *selected + 1;
  if (next == rows.size()) {
    const auto offset = QV_TRY(RowOffset(rows[*selected], *selected));
    return InsertRow(rows, next, NewRow(NEW_NAME, offset, "-"), selected);
  }
  const auto offset = QV_TRY(RowOffset(rows[next], next));
  return InsertRow(rows, next, NewRow(NEW_NAME, offset, EMPTY_SIZE_TEXT), selected);
}

bool SetRowHidden(PartitionRow& row, bool hidden) {
  if (row.Hidden() == hidden) return false;
  row.item_data = hidden ? HIDE_MAGIC : 0;
  return true;
}

qv::result<void> LayOut(std::vector<PartitionRecord>& records, std::size_t from, std::int64_t start) {
  std::vector<std::int64_t> offsets;
  std::int64_t running = start;
  for (std::size_t i = from; i < records.size(); ++i) {
    if (running < 0)
      return qv::fail("partition " + std::to_string(i + 1) + " would start below offset 0");
    offsets.push_back(running);
    if (records[i].size > INT64_LIMIT - running)
      return qv::fail("partition " + std::to_string(i + 1) + " would end beyond the largest offset");
    running += records[i].size;
  }
  for (std::size_t i = from; i < records.size(); ++i) records[i].offset = offsets[i - from];
  return {};
}

}  // namespace zonewright

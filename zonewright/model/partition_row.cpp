/*
 * Translates between partition records, which hold numbers, and list rows, which hold texts. Going
 * out, RowOfRecord formats a record through NewRow, HexText and SizeText; coming back, ReadRow
 * parses the offset and size columns and checks their ranges. The size text can lose bytes, so the
 * row also carries the exact size, and ReadRow decides which of the two counts. The hidden state
 * and the flags bypass the texts and travel in fields of the row.
 */
#include "partition_row.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "integer_text.h"

namespace zonewright {
namespace {

constexpr std::int64_t KB = 1024;
constexpr std::int64_t MB = 1024 * 1024;

std::string DecimalText(std::int64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
  return buffer;
}

// The length is tested first because the subtraction would wrap around for a text shorter than the
// suffix.
bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The size a size column states: "-" for a grow partition, else the number before the last two
// characters times 1024 for "KB" and times 1048576 for anything else.
qv::result<std::int64_t> ReadSizeColumn(std::string_view text) {
  if (text == "-") return GROW_SIZE;
  // A text of fewer than two characters gives an empty number, as the subtraction would otherwise
  // wrap around and take the whole text.
  const std::string_view number = text.substr(0, text.size() >= 2 ? text.size() - 2 : 0);
  const auto value = ParseIntegerText(number);
  if (!value) return qv::fail("size \"" + std::string(text) + "\" is not a number of KB or MB");
  if (*value < 0) return qv::fail("size \"" + std::string(text) + "\" is below 0");
  const std::int64_t unit = EndsWith(text, "KB") ? KB : MB;
  // Dividing the limit keeps the test itself from overflowing: for MB the largest number accepted
  // is 8796093022207.
  if (*value > std::numeric_limits<std::int64_t>::max() / unit)
    return qv::fail("size \"" + std::string(text) + "\" is too large");
  return *value * unit;
}

}  // namespace

std::vector<std::string> FlagWords(const PartitionFlags& flags) {
  std::vector<std::string> words;
  if (flags.read_only) words.emplace_back("ro");
  if (flags.locked) words.emplace_back("lk");
  if (flags.slc) words.emplace_back("slc");
  return words;
}

std::optional<PartitionFlags> ParseFlagList(std::string_view text) {
  PartitionFlags flags;
  if (text == "none") return flags;
  // The bound is inclusive so that an empty last word is still looked at: "ro," reaches begin 3
  // with size 3, finds "" and is refused, as is an empty text.
  for (std::size_t begin = 0; begin <= text.size();) {
    const std::size_t comma = std::min(text.find(',', begin), text.size());
    const std::string_view word = text.substr(begin, comma - begin);
    if (word == "ro") flags.read_only = true;
    else if (word == "lk") flags.locked = true;
    else if (word == "slc") flags.slc = true;
    else return std::nullopt;
    begin = comma + 1;
  }
  return flags;
}

std::string HexText(std::int64_t value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%" PRIX64, static_cast<std::uint64_t>(value));
  return buffer;
}

std::string SizeText(std::int64_t size) {
  if (size < 0) return "-";
  // MB only for whole megabytes, so that the text holds every size that is a whole number of KB.
  if (size >= MB && size % MB == 0) return DecimalText(size / MB) + "MB";
  // The division drops the remainder, so 1536 bytes show as "1KB" and 512 bytes as "0KB".
  return DecimalText(size / KB) + "KB";
}

PartitionRow NewRow(std::string name, std::int64_t offset, std::string size_text) {
  PartitionRow row;
  row.columns[COLUMN_NAME] = std::move(name);
  row.columns[COLUMN_OFFSET] = HexText(offset);
  // Derived for display only: ReadRow takes the offset from the bytes column and never looks at
  // this one.
  row.columns[COLUMN_OFFSET_SECTOR] = HexText(offset / SECTOR_SIZE);
  row.columns[COLUMN_SIZE] = std::move(size_text);
  return row;
}

PartitionRow RowOfRecord(const PartitionRecord& record) {
  std::string name = record.name;
  // ReadRow keeps the suffix in the name, and the test for ":" stops it from being added again on
  // the next pass.
  if (record.size < 0 && name.find(':') == std::string::npos) name += ":grow";
  PartitionRow row = NewRow(std::move(name), record.offset, SizeText(record.size));
  if (record.size >= 0 && record.size % KB != 0) row.exact_size = record.size;
  row.item_data = record.hide ? HIDE_MAGIC : 0;
  row.flags = record.flags;
  return row;
}

std::vector<PartitionRow> RecordsToRows(const std::vector<PartitionRecord>& records) {
  std::vector<PartitionRow> rows;
  rows.reserve(records.size());
  for (const auto& record : records) rows.push_back(RowOfRecord(record));
  return rows;
}

qv::result<PartitionRecord> ReadRow(const PartitionRow& row) {
  PartitionRecord record;
  record.name = row.columns[COLUMN_NAME];
  const std::string& offset_text = row.columns[COLUMN_OFFSET];
  const auto offset = ParseIntegerText(offset_text);
  if (!offset) return qv::fail("offset \"" + offset_text + "\" is not a number");
  if (*offset < 0) return qv::fail("offset \"" + offset_text + "\" is below 0");
  record.offset = *offset;

  const std::string& size_text = row.columns[COLUMN_SIZE];
  // With an exact size of 1536 and the text "1KB" the record gets 1536; once the text is "2KB" the
  // stored size no longer matches and 2048 is read.
  if (row.exact_size && SizeText(*row.exact_size) == size_text) {
    record.size = *row.exact_size;
  } else {
    record.size = QV_TRY(ReadSizeColumn(size_text));
  }
  record.hide = row.Hidden();
  record.flags = row.flags;
  return record;
}

qv::result<std::vector<PartitionRecord>> RowsToRecords(const std::vector<PartitionRow>& rows) {
  std::vector<PartitionRecord> records;
  records.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    records.push_back(QV_TRY_IN("row " + std::to_string(i + 1), ReadRow(rows[i])));
  }
  return records;
}

const char* RowColourName(const PartitionRow& row) { return row.Hidden() ? "GREY" : "WHITE"; }

const char* RowTextColourName(const PartitionRow&) { return "BLACK"; }

}  // namespace zonewright

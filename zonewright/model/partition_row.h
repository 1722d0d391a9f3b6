#pragma once
// Partition records (the table as the program understands it) and partition rows (the texts the
// list shows), with the mapping between them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace zonewright {

inline constexpr std::int64_t SECTOR_SIZE = 512;
inline constexpr long HIDE_MAGIC = 255;
// The size of a partition that grows to the end of the device.
inline constexpr std::int64_t GROW_SIZE = -1;

// The flags the kernel reads right after a partition's name, always in this order.
struct PartitionFlags {
  bool read_only = false;  // "ro": the partition is not writeable
  bool locked = false;     // "lk": left locked at power-up
  bool slc = false;        // "slc": emulated SLC mode on MLC NAND

  friend bool operator==(const PartitionFlags&, const PartitionFlags&) = default;
};

// The words of the flags that are set, in the kernel's order ("ro", "lk", "slc").
std::vector<std::string> FlagWords(const PartitionFlags& flags);
// Flags written as people write them: "none", or flag words joined by "," in any order
// ("lk,ro"); nullopt for any other text.
std::optional<PartitionFlags> ParseFlagList(std::string_view text);

struct PartitionRecord {
  std::string name;
  std::int64_t offset = 0;  // bytes
  std::int64_t size = 0;    // bytes; GROW_SIZE for a partition that takes the rest of the device
  bool hide = false;
  PartitionFlags flags{};

  friend bool operator==(const PartitionRecord&, const PartitionRecord&) = default;
};

enum PartitionColumn : std::size_t {
  COLUMN_NAME = 0,
  COLUMN_OFFSET = 1,         // bytes, "0x..." upper-case hexadecimal
  COLUMN_OFFSET_SECTOR = 2,  // sectors, written the same way
  COLUMN_SIZE = 3,           // "-", "<n>MB" or "<n>KB"
};

// One row of the list: four column texts and the item data (HIDE_MAGIC for a hidden row).
//
// The size column holds whole KB or MB. A size that is not a whole number of KB (an odd number of
// sectors) is kept exactly in `exact_size`, which counts only while the size column still shows
// that size: a row whose size text was replaced is read from its text. The partition's flags have
// no column and go with the row through every edit. Whoever shows rows must keep the whole row,
// not just its texts, or such sizes are rounded down and the flags lost on the next save.
struct PartitionRow {
  std::array<std::string, 4> columns;
  long item_data = 0;
  std::optional<std::int64_t> exact_size;
  PartitionFlags flags{};

  bool Hidden() const { return item_data == HIDE_MAGIC; }
  friend bool operator==(const PartitionRow&, const PartitionRow&) = default;
};

// "0x" and upper-case hexadecimal digits without leading zeros ("0x0" for 0); `value` >= 0.
std::string HexText(std::int64_t value);
// "-" for a negative size, "<n>MB" for a whole number of MB from 1 MB up, else "<n>KB" rounded down.
std::string SizeText(std::int64_t size);

// The row that shows `record`; ":grow" is added to the name of a grow partition whose name has no ":".
PartitionRow RowOfRecord(const PartitionRecord& record);
// The rows that show `records`, in order (what the window draws on every refresh).
std::vector<PartitionRow> RecordsToRows(const std::vector<PartitionRecord>& records);
// A fresh row that is not hidden: `name`, the two offset columns from `offset`, and `size_text`.
PartitionRow NewRow(std::string name, std::int64_t offset, std::string size_text);

// Reads a row back into a record. Fails, saying why, when the offset column is not integer text
// or below 0, or the size column is neither "-" nor a number of KB or MB that fits and is not
// below 0.
qv::result<PartitionRecord> ReadRow(const PartitionRow& row);
// Reads every row back; the failure names the first row (counted from 1) that cannot be read.
qv::result<std::vector<PartitionRecord>> RowsToRecords(const std::vector<PartitionRow>& rows);

// The colour the list gives a row: "GREY" when hidden, else "WHITE".
const char* RowColourName(const PartitionRow& row);
// The colour of a row's text: "BLACK", which stands out from both backgrounds. The theme's own
// text colour cannot be kept, as a dark theme draws light text, white on white here.
const char* RowTextColourName(const PartitionRow& row);

}  // namespace zonewright

#pragma once
// The partition list on the CMDLINE line of a parameter file: finding it, splitting it into
// entries of the form size@offset(name), turning the entries into records, and writing records
// back as entries. Sizes and offsets in the file count 512-byte sectors.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "partition_row.h"
#include "result.h"

namespace zonewright {

// Where the partition list lies in a stripped line that matches the CMDLINE pattern: the line
// starts with "CMDLINE", then comes the first "mtdparts", and the first ":" after it ends the
// device part (words in any letter case). The list runs from there to the first run of blanks
// that follows an entry's closing ")" and precedes no ","; what comes after it (further kernel
// arguments) is the tail, kept as it is. Blanks anywhere inside an entry stay in the list.
struct CmdlineMatch {
  std::size_t list_begin;  // just after the ":" of the device part
  std::size_t list_end;    // where the tail starts (the line's length when there is none)
};
std::optional<CmdlineMatch> MatchCmdline(std::string_view line);

// The three texts of a piece that matches size "@" offset "(" name ")" as a whole: the name lies
// between the last "(" and the final ")", the size before the last "@" in front of that "(".
struct EntryTexts {
  std::string_view size;
  std::string_view offset;
  std::string_view name;
};
std::optional<EntryTexts> MatchEntry(std::string_view piece);

// The partition list read into records.
struct PartitionTable {
  // The entries in order, with a hidden gap record (empty name) wherever an entry starts after the
  // end of the one before it.
  std::vector<PartitionRecord> records;
  // Pieces that are not entries and that the list therefore does not show; saving drops them.
  std::vector<std::string> dropped_pieces;
};

// Reads a partition list. Fails, naming the piece, when an entry's offset or size (other than
// "-") is not integer text, is below 0, or does not fit 64 bits in bytes.
qv::result<PartitionTable> ParsePartitionList(std::string_view list);

// One entry as the file holds it: size and offset as "0x" and eight or more upper-case hexadecimal
// digits of sectors ("-" for a grow partition), then "(" name ")".
std::string EntryText(const PartitionRecord& record);
// The entries of `records`, joined by ",".
std::string PartitionListText(const std::vector<PartitionRecord>& records);

}  // namespace zonewright

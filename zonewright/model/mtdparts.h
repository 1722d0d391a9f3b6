#pragma once
// The partition list on the CMDLINE line of a parameter file, read as the kernel's command-line
// partition parser reads it: finding it, splitting it into entries, turning the entries into
// records, and writing records back as entries. Sizes and offsets in the file count 512-byte
// sectors.
//
// An entry is  size ["@" offset] ["(" name ")"] ["ro"] ["lk"] ["slc"].  The size is "-" (the rest
// of the device) or a number; a number is integer text (integer_text.h), optionally followed
// right after its last digit by K, M or G in either case (2^10, 2^20 or 2^30 of it). Without an
// offset an entry starts where the entry before it ends, the first at 0; without a name the kernel
// calls it Partition_000, Partition_001, ... after its place in the list. Entries are separated by
// ","; one device's list ends at ";" (another device's follows) or where the kernel's command-line
// argument ends.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "partition_row.h"
#include "result.h"

namespace zonewright {

// Where the partition list lies in a stripped line that matches the CMDLINE pattern: the line
// starts with "CMDLINE", then comes the first "mtdparts", and the first ":" after it ends the
// device part (words in any letter case). The list ends where the kernel's list ends: at a ";",
// at the quote that closes a value in quotes, or at a run of blanks that follows a complete entry
// (also when a "," follows the blanks), unless the blanks lie between an entry's size or offset
// and the "@" or "(" that goes on with it. What comes after it (another device's list, further
// kernel arguments) is the tail, kept byte for byte. Blanks inside an unfinished entry (around its
// numbers, inside its name) and after a "," stay in the list. Finding the end is one scan.
struct CmdlineMatch {
  std::size_t list_begin;  // just after the ":" of the device part
  std::size_t list_end;    // where the tail starts (the line's length when there is none)
  std::size_t device_begin = 0;  // just after the word "mtdparts": the device part runs to list_begin - 1
};
std::optional<CmdlineMatch> MatchCmdline(std::string_view line);

// The texts of a piece that is an entry. A piece that ends with ")" after its flags has a name,
// between its last "(" and that ")"; the size lies before the last "@" in front of the name, the
// offset after it. A piece of the form size@offset(name) without flags is an entry whatever its
// numbers (reading them may then fail); a piece of any other form is one only when its numbers
// can be read, as other pieces are left out of the list.
struct EntryTexts {
  std::string_view size;
  std::optional<std::string_view> offset;  // nullopt: where the entry before ends
  std::optional<std::string_view> name;    // nullopt: the kernel's Partition_NNN
  PartitionFlags flags;
};
std::optional<EntryTexts> MatchEntry(std::string_view piece);

// A number as the list writes it (see the top of this file); nullopt when the text is none or its
// value does not fit 64 bits.
std::optional<std::int64_t> ParseKernelNumber(std::string_view text);

// Whether the kernel reads the byte as white space, at which its command-line argument ends: the
// ASCII white space and the byte 0xA0 (the kernel's Latin-1 no-break space), which also occurs
// inside UTF-8 characters (U+00A0, "à", "习"). 0x85 is a control byte to the kernel, not a space.
bool IsKernelSpace(unsigned char byte);

// Where the kernel stops reading `name` as one partition name: at the first byte it reads as white
// space (its argument ends there) or ")" (the name ends there). npos when it reads the whole name.
std::size_t NameBreakAt(std::string_view name);

// The partition list read into records.
struct PartitionTable {
  // The entries in order, with a hidden gap record (empty name) wherever an entry starts after the
  // end of the one before it.
  std::vector<PartitionRecord> records;
  // Pieces that are not entries and that the list therefore does not show; saving drops them.
  std::vector<std::string> dropped_pieces;
};

// Reads a partition list. Fails, naming the piece, when an entry's offset or size (other than
// "-") is not a number, is below 0, or does not fit 64 bits in bytes.
qv::result<PartitionTable> ParsePartitionList(std::string_view list);

// One entry as the file holds it: size and offset as "0x" and eight or more upper-case hexadecimal
// digits of sectors ("-" for a grow partition), then "(" name ")" and the flags that are set.
std::string EntryText(const PartitionRecord& record);
// The entries of `records`, joined by ",".
std::string PartitionListText(const std::vector<PartitionRecord>& records);

}  // namespace zonewright

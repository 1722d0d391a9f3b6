#pragma once
// The board's kernel command line as the Linux kernel itself reads it, step by step: how it cuts
// the line into arguments, which "mtdparts=" argument its command-line partition parser is given,
// how that parser reads the value into devices and entries (or refuses the whole value), and which
// partitions it then creates on a device of a known size and erase block.
//
// The rules, as the kernel states them in its own source:
// - Arguments are separated by white space (the kernel's isspace: ASCII 9-13, 32 and the Latin-1
//   no-break space 0xA0). A '"' toggles quoting, inside which white space does not separate; a
//   quote that opens an argument is dropped with its partner at the argument's end, and so is a
//   quote right after the first '='. An argument "--" ends the kernel's own arguments (the rest
//   goes to init).
// - The partition parser takes every argument whose text starts with exactly "mtdparts=" (letter
//   case counts); each one replaces the value the one before it gave, so the last one wins.
// - The value is a ";"-separated list of devices, each "mtd-id:" and its entries; the mtd-id ends
//   at the last ":" before the device's first "(".
// - An entry is  size ["@" offset] ["(" name ")"] ["ro"] ["lk"] ["slc"], then "," and the next
//   entry, ";" and the next device, or the end of the value. A size is "-" (the rest of the device)
//   or a number as memparse reads it: C's strtoull in base 0 (0x hexadecimal, a leading 0 octal,
//   decimal otherwise; no sign, no white space; digits past 64 bits wrap) and one optional suffix
//   K, M, G, T, P or E in either case (each 1024 times the one before). A name runs to the first
//   ")" after its "(", whatever lies between. Anything else at those places refuses the whole value.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "partition_row.h"

namespace zonewright {

// One argument of the kernel's command line; `begin` and `end` count bytes of the command line,
// the whole argument with its quotes.
struct KernelArgument {
  std::string param;                 // before the first "=" (or the whole argument), quotes dropped
  std::optional<std::string> value;  // after it, its own quotes dropped; nullopt without a "="
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct KernelArguments {
  std::vector<KernelArgument> arguments;  // the kernel's own, up to a "--"
  std::optional<std::size_t> end_of_options;  // where the "--" that ends them begins
  std::vector<KernelArgument> after_end;      // what init gets after it
};
KernelArguments SplitKernelArguments(std::string_view command_line);

// The number memparse reads at the start of `text`, with how many bytes it took.
struct MemparseResult {
  std::uint64_t value = 0;
  std::size_t length = 0;
};
MemparseResult Memparse(std::string_view text);

// The parser's markers for "the rest of the device" and "where the entry before ends".
inline constexpr std::uint64_t KERNEL_SIZE_REMAINING = UINT64_MAX;
inline constexpr std::uint64_t KERNEL_OFFSET_CONTINUOUS = UINT64_MAX;

// An entry as the parser reads it. The board's kernel counts the list's numbers in 512-byte
// sectors; its parser's own rules (the markers, "size 0") apply to the numbers as written.
struct KernelEntry {
  std::uint64_t size = 0;    // sectors; KERNEL_SIZE_REMAINING for "-"
  std::uint64_t offset = 0;  // sectors; KERNEL_OFFSET_CONTINUOUS without "@"
  std::string name;          // the kernel's Partition_NNN when the entry has none
  PartitionFlags flags{};
};

struct KernelDevice {
  std::string mtd_id;
  std::vector<KernelEntry> entries;
};

// Why the parser refuses a value: its own message, and where it stopped.
struct KernelRefusal {
  std::string message;      // the kernel's words: "partition has size 0", ...
  std::size_t device = 0;   // counted from 0
  std::size_t entry = 0;    // counted from 0 within the device
  std::size_t at = 0;       // the byte of the value where it stopped
};

struct KernelPartsReading {
  std::vector<KernelDevice> devices;  // in the order of the value
  std::optional<KernelRefusal> refusal;  // set: the kernel creates no partition from the value
};
KernelPartsReading ReadMtdpartsValue(std::string_view value);

// A partition the kernel creates on its device.
struct CreatedPartition {  // in bytes
  std::size_t entry = 0;  // the entry it comes from, counted from 0
  std::string name;
  std::uint64_t offset = 0;
  std::optional<std::uint64_t> size;  // nullopt: grows to the end of a device of unknown size
  PartitionFlags flags{};
  bool out_of_reach = false;  // starts past the device's end: registered, but empty and disabled

  friend bool operator==(const CreatedPartition&, const CreatedPartition&) = default;
};

// The partitions the kernel creates from a device's entries on a device of `device_size` bytes, in
// order (their places are the mtd
// numbers): offsets of continuous entries follow the end of the entry before; with the device's
// size, "-" takes the rest, an entry that reaches past the end is cut short there, and one left
// with size 0 is skipped (it takes no number). An entry that starts past the end keeps its number
// but is disabled.
std::vector<CreatedPartition> CreatePartitions(const std::vector<KernelEntry>& entries,
                                               std::optional<std::uint64_t> device_size);

// Where a writeable partition is not aligned to the erase block, so that the kernel makes it
// read-only: its start, or its end (known: a device size or a fixed size), as a remainder.
struct EraseMisalignment {
  bool at_start = true;
  std::uint64_t remainder = 0;
};
std::optional<EraseMisalignment> EraseMisalignmentOf(const CreatedPartition& partition,
                                                     std::optional<std::uint64_t> device_size,
                                                     std::uint64_t erase_size);

}  // namespace zonewright

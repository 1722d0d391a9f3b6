/*
 * Repeats the kernel's path from command line to partitions in separate steps:
 * SplitKernelArguments cuts the line, ReadMtdpartsValue parses one value into devices and entries,
 * and CreatePartitions lays one device's entries out in bytes. The steps share no state; the
 * caller hands results on. Wrapped numbers are kept where the kernel's outcome depends on them, so
 * tidying the arithmetic would change which partitions appear. Sizes and offsets stay in sectors
 * until CreatePartitions multiplies them by SECTOR_SIZE.
 */
#include "kernel_command_line.h"

#include <cstdio>

#include "mtdparts.h"

namespace zonewright {
namespace {

// The kernel's isspace.
bool IsSpace(char c) { return IsKernelSpace(static_cast<unsigned char>(c)); }

std::size_t SkipSpaces(std::string_view text, std::size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

// One argument starting at `begin` (no white space there); returns it and where the next one may
// start. Mirrors the kernel's next_arg.
KernelArgument NextArgument(std::string_view line, std::size_t begin, std::size_t& next) {
  // `begin` has to lie inside the line, as the loop in SplitKernelArguments ensures, because its
  // first byte is read unchecked.
  std::size_t start = begin;
  bool in_quote = false;
  bool quoted = false;
  if (line[start] == '"') {
    ++start;
    in_quote = quoted = true;
  }
  std::size_t i = start;
  std::optional<std::size_t> equals;
  // A quote left open runs to the end of the line. A "=" between quotes still splits: the quoted
  // argument "a=b c" gives the param a and the value b c.
  for (; i < line.size(); ++i) {
    if (IsSpace(line[i]) && !in_quote) break;
    // The kernel takes a "=" as the argument's first only past its first byte.
    if (!equals && i > start && line[i] == '=') equals = i;
    if (line[i] == '"') in_quote = !in_quote;
  }
  std::size_t text_end = i;
  // The test `i > start` keeps a lone quote from serving as its own partner, which would put the
  // end before the start.
  if (quoted && i > start && line[i - 1] == '"') text_end = i - 1;
  KernelArgument argument;
  argument.begin = begin;
  argument.end = i;
  if (!equals) {
    argument.param = std::string(line.substr(start, text_end - start));
  } else {
    argument.param = std::string(line.substr(start, *equals - start));
    std::size_t value_begin = *equals + 1;
    std::size_t value_end = text_end;
    if (value_begin < i && line[value_begin] == '"') {
      ++value_begin;
      if (line[i - 1] == '"') value_end = i - 1;
    }
    // When the line ends in a=" the same quote opens and closes the value, so its end falls before
    // its beginning and the value is empty.
    argument.value = std::string(line.substr(value_begin, value_end > value_begin ? value_end - value_begin : 0));
  }
  next = SkipSpaces(line, i < line.size() ? i + 1 : i);
  return argument;
}

std::uint64_t HexDigitValue(char c) {
  const unsigned lower = static_cast<unsigned char>(c) | 0x20u;
  if (c >= '0' && c <= '9') return static_cast<std::uint64_t>(c - '0');
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  // Larger than each base in use, so the digit loop in Memparse stops at other characters and at
  // the NUL that stands for the end of the text.
  return 99;
}

bool IsHexDigit(char c) { return HexDigitValue(c) < 16; }

int SuffixShift(char c) {
  switch (c) {
    case 'E': case 'e': return 60;
    case 'P': case 'p': return 50;
    case 'T': case 't': return 40;
    case 'G': case 'g': return 30;
    case 'M': case 'm': return 20;
    case 'K': case 'k': return 10;
    default: return 0;
  }
}

std::string DefaultName(std::size_t index) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "Partition_%03zu", index);
  return buffer;
}

bool StartsWith(std::string_view text, std::size_t at, std::string_view word) {
  return text.substr(at, word.size()) == word;
}

// Reads the value's devices one after another, as the kernel's mtdpart_setup_real and newpart do.
class ValueReader {
 public:
  explicit ValueReader(std::string_view value) : value_(value) {}

  KernelPartsReading Read() {
    // A ";" demands another device: after a trailing one ReadDevice finds no ":" and the value is
    // refused with "no mtd-id".
    while (!reading_.refusal) {
      if (!ReadDevice()) break;
      if (at_ == value_.size()) break;
      if (value_[at_] != ';') {
        Refuse(std::string("bad character after partition (") + value_[at_] + ")", reading_.devices.size() - 1,
               reading_.devices.back().entries.size());
        break;
      }
      ++at_;
    }
    return std::move(reading_);
  }

 private:
  char At(std::size_t i) const { return i < value_.size() ? value_[i] : '\0'; }

  void Refuse(std::string message, std::size_t device, std::size_t entry) {
    reading_.refusal = KernelRefusal{std::move(message), device, entry, at_};
  }

  // The device part ends at the first ";"; its mtd-id at the last ":" before its first "(".
  bool ReadDevice() {
    const std::size_t device = reading_.devices.size();
    // This end bounds only the search for the mtd-id. ReadEntries looks for the ")" in the whole
    // value, so in d:1(a;b) the name is a;b. In a:b:8(x:y) the mtd-id is a:b.
    std::size_t end = value_.find(';', at_);
    if (end == std::string_view::npos) end = value_.size();
    const std::string_view part = value_.substr(at_, end - at_);
    const std::string_view before_name = part.substr(0, part.find('('));
    const std::size_t colon = before_name.rfind(':');
    if (colon == std::string_view::npos) {
      Refuse("no mtd-id", device, 0);
      return false;
    }
    reading_.devices.push_back(KernelDevice{std::string(before_name.substr(0, colon)), {}});
    at_ += colon + 1;
    return ReadEntries(device);
  }

  bool ReadEntries(std::size_t device) {
    auto& entries = reading_.devices[device].entries;
    for (;;) {
      const std::size_t index = entries.size();
      KernelEntry entry;
      if (At(at_) == '-') {
        entry.size = KERNEL_SIZE_REMAINING;
        ++at_;
      } else {
        const auto size = Memparse(value_.substr(at_));
        at_ += size.length;
        // Missing digits count as 0 too, and so does a number that wraps to it: 16E is 16 << 60,
        // which is 0 in 64 bits.
        if (size.value == 0) {
          Refuse("partition has size 0", device, index);
          return false;
        }
        entry.size = size.value;
      }
      entry.offset = KERNEL_OFFSET_CONTINUOUS;
      if (At(at_) == '@') {
        ++at_;
        const auto offset = Memparse(value_.substr(at_));
        at_ += offset.length;
        entry.offset = offset.value;
      }
      if (At(at_) == '(') {
        const std::size_t close = value_.find(')', at_ + 1);
        if (close == std::string_view::npos) {
          Refuse("no closing ) found in partition name", device, index);
          return false;
        }
        entry.name = std::string(value_.substr(at_ + 1, close - at_ - 1));
        at_ = close + 1;
      } else {
        entry.name = DefaultName(index);
      }
      // The order is fixed: from "lkro" only lk is taken, and Read then refuses the r.
      entry.flags.read_only = Take("ro");
      entry.flags.locked = Take("lk");
      entry.flags.slc = Take("slc");
      const bool more = At(at_) == ',';
      // Tested before the entry is stored, so the refusal names it by `index` though the list does
      // not hold it.
      if (more && entry.size == KERNEL_SIZE_REMAINING) {
        Refuse("no partitions allowed after a fill-up partition", device, index);
        return false;
      }
      entries.push_back(std::move(entry));
      if (!more) return true;
      ++at_;
    }
  }

  bool Take(std::string_view word) {
    if (!StartsWith(value_, at_, word)) return false;
    at_ += word.size();
    return true;
  }

  std::string_view value_;
  std::size_t at_ = 0;
  KernelPartsReading reading_;
};

}  // namespace

KernelArguments SplitKernelArguments(std::string_view command_line) {
  KernelArguments split;
  std::size_t at = SkipSpaces(command_line, 0);
  while (at < command_line.size()) {
    std::size_t next = at;
    KernelArgument argument = NextArgument(command_line, at, next);
    // Quotes are already dropped, so a quoted "--" ends the options too. Only the first one
    // counts; a later one goes to `after_end` as an argument.
    if (!split.end_of_options && !argument.value && argument.param == "--") {
      split.end_of_options = at;
    } else {
      (split.end_of_options ? split.after_end : split.arguments).push_back(std::move(argument));
    }
    at = next;
  }
  return split;
}

MemparseResult Memparse(std::string_view text) {
  const auto at = [&text](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  std::size_t i = 0;
  std::uint64_t base = 10;
  if (at(0) == '0') {
    base = 8;
    // Without a hexadecimal digit after it the x is not consumed: 0xg reads as octal 0 with length
    // 1.
    if ((at(1) | 0x20) == 'x' && IsHexDigit(at(2))) {
      base = 16;
      i = 2;
    }
  }
  std::uint64_t value = 0;
  // Digits go before suffixes: in 0x1E the E is a digit, giving 30. A digit outside the base ends
  // the number, so 08 gives 0 with length 1, while 010K gives 8 << 10 = 8192.
  for (; HexDigitValue(at(i)) < base; ++i) value = value * base + HexDigitValue(at(i));  // wraps as the kernel's
  if (const int shift = SuffixShift(at(i)); shift != 0) {
    value <<= shift;
    ++i;
  }
  return MemparseResult{value, i};
}

KernelPartsReading ReadMtdpartsValue(std::string_view value) { return ValueReader(value).Read(); }

std::vector<CreatedPartition> CreatePartitions(const std::vector<KernelEntry>& entries,
                                               std::optional<std::uint64_t> device_size) {
  constexpr auto SECTOR = static_cast<std::uint64_t>(SECTOR_SIZE);
  std::vector<CreatedPartition> created;
  // Carries the end of the entry before; an explicit offset also moves it for the continuous
  // entries that follow.
  std::uint64_t offset = 0;  // bytes
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const KernelEntry& entry = entries[index];
    if (entry.offset != KERNEL_OFFSET_CONTINUOUS) offset = entry.offset * SECTOR;
    CreatedPartition partition{index, entry.name, offset, std::nullopt, entry.flags, false};
    const bool rest = entry.size == KERNEL_SIZE_REMAINING;
    if (!device_size) {
      if (!rest) partition.size = entry.size * SECTOR;
      // For "-" this sum wraps to no useful place, but ReadEntries lets no entry follow one.
      offset += entry.size * SECTOR;
      created.push_back(std::move(partition));
      continue;
    }
    // The kernel's arithmetic is unsigned 64-bit: a start past the end leaves a size that wraps
    // round, which is not 0, so that partition keeps its number and is disabled when registered.
    std::uint64_t size = rest ? *device_size - offset : entry.size * SECTOR;
    // On a device of 1048576 bytes, an entry of one sector at 2097152 gets the wrapped size 2^64 -
    // 1048576. Adding that brings `offset` back to 1048576, the device's end, so a one-sector
    // continuous entry after it is left with size 0 and skipped.
    if (offset + size > *device_size) size = *device_size - offset;
    offset += size;
    if (size == 0) continue;
    // Decided before the offset is set to 0, which would hide that the start was past the end.
    partition.out_of_reach = partition.offset >= *device_size;
    partition.size = partition.out_of_reach ? 0 : size;
    if (partition.out_of_reach) partition.offset = 0;
    created.push_back(std::move(partition));
  }
  return created;
}

std::optional<EraseMisalignment> EraseMisalignmentOf(const CreatedPartition& partition,
                                                     std::optional<std::uint64_t> device_size,
                                                     std::uint64_t erase_size) {
  // A zero erase size would divide by zero below.
  if (erase_size == 0 || partition.flags.read_only || partition.out_of_reach) return std::nullopt;
  // The start goes first and only one misalignment is reported: with blocks of 131072 bytes, an
  // offset of 196608 gives the remainder 65536.
  if (const std::uint64_t start = partition.offset % erase_size; start != 0) return EraseMisalignment{true, start};
  std::optional<std::uint64_t> end;
  // A growing partition ends at the device's end; with that unknown, its end goes untested.
  if (partition.size) end = partition.offset + *partition.size;
  else if (device_size) end = *device_size;
  if (end && *end % erase_size != 0) return EraseMisalignment{false, *end % erase_size};
  return std::nullopt;
}

}  // namespace zonewright

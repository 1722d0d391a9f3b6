#include "mtdparts.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

#include "integer_text.h"

namespace zonewright {
namespace {

constexpr std::int64_t INT64_LIMIT = std::numeric_limits<std::int64_t>::max();

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where `word` (lower case) first occurs in `text` at or after `from`, in any letter case.
std::size_t FindWord(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
    std::size_t n = 0;
    while (n < word.size() && LowerAscii(text[i + n]) == word[n]) ++n;
    if (n == word.size()) return i;
  }
  return std::string_view::npos;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool IsBlankText(std::string_view text) {
  for (const char c : text) {
    if (!IsBlank(c) && c != '\r' && c != '\n') return false;
  }
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The pieces of a list between its ","s.
std::vector<std::string_view> Pieces(std::string_view list) {
  std::vector<std::string_view> pieces;
  for (std::size_t begin = 0;;) {
    const std::size_t comma = list.find(',', begin);
    pieces.push_back(list.substr(begin, comma == std::string_view::npos ? comma : comma - begin));
    if (comma == std::string_view::npos) return pieces;
    begin = comma + 1;
  }
}

// The power of 2 a size suffix stands for; 0 when `c` is none.
int SuffixShift(char c) {
  switch (LowerAscii(c)) {
    case 'k': return 10;
    case 'm': return 20;
    case 'g': return 30;
    default: return 0;
  }
}

// The flags at the end of `text`, taken off it; the kernel reads them in this order only.
PartitionFlags TakeFlags(std::string_view& text) {
  const auto take = [&text](std::string_view word) {
    if (!text.ends_with(word)) return false;
    text.remove_suffix(word.size());
    return true;
  };
  PartitionFlags flags;
  flags.slc = take("slc");
  flags.locked = take("lk");
  flags.read_only = take("ro");
  return flags;
}

// A number of sectors from an entry, in bytes.
qv::result<std::int64_t> SectorsInBytes(std::string_view text, const char* what, std::string_view piece) {
  const auto sectors = ParseKernelNumber(text);
  const std::string where = std::string("partition entry \"") + std::string(piece) + "\": " + what;
  if (!sectors) return qv::fail(where + " \"" + std::string(text) + "\" is not a number");
  if (*sectors < 0) return qv::fail(where + " \"" + std::string(text) + "\" is below 0");
  if (*sectors > INT64_LIMIT / SECTOR_SIZE) return qv::fail(where + " \"" + std::string(text) + "\" is too large");
  return *sectors * SECTOR_SIZE;
}

qv::result<std::int64_t> SizeInBytes(std::string_view text, std::string_view piece) {
  if (TrimBlanks(text) == "-") return GROW_SIZE;
  return SectorsInBytes(text, "size", piece);
}

// Whether `head` (a piece before its name) holds numbers as an entry reads them: a size and,
// after the last "@", an offset.
bool ReadsAsNumbers(std::string_view head) {
  const std::size_t at = head.rfind('@');
  return SizeInBytes(head.substr(0, at), head).has_value() &&
         (at == std::string_view::npos || SectorsInBytes(head.substr(at + 1), "offset", head).has_value());
}

// Where the name of a piece that ends with ")" begins: at its first "(" when the kernel reads the
// whole name from there (the first ")" after it is the last byte) and numbers come before it, so
// that a name holding "(" reads as the kernel reads it; else at its last "(".
std::size_t NameOpening(std::string_view head) {
  const std::size_t first = head.find('(');
  if (first != std::string_view::npos && head.find(')', first) == head.size() - 1 &&
      ReadsAsNumbers(head.substr(0, first)))
    return first;
  return head.rfind('(');
}

// The texts of a piece by its form alone, whatever its numbers.
EntryTexts SplitEntry(std::string_view piece) {
  EntryTexts texts;
  std::string_view head = piece;
  texts.flags = TakeFlags(head);
  if (head.ends_with(')')) {
    const std::size_t open = NameOpening(head);
    if (open != std::string_view::npos) {
      texts.name = head.substr(open + 1, head.size() - open - 2);
      head = head.substr(0, open);
    }
  }
  const std::size_t at = head.rfind('@');
  texts.size = head.substr(0, at);
  if (at != std::string_view::npos) texts.offset = head.substr(at + 1);
  return texts;
}

// The form every version of the list has read, size@offset(name): its numbers are read or refused,
// never passed over.
bool IsFullForm(const EntryTexts& texts, std::string_view piece) {
  return texts.offset && texts.name && piece.ends_with(')');
}

std::string HexSectors(std::int64_t bytes) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%08" PRIX64, static_cast<std::uint64_t>(bytes / SECTOR_SIZE));
  return buffer;
}

// The name the kernel gives an entry without one, after its place in the list.
std::string KernelDefaultName(std::size_t index) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "Partition_%03zu", index);
  return buffer;
}

// The entry at place `index` of the list; one without an offset starts at `placed_at`.
qv::result<PartitionRecord> ReadEntry(const EntryTexts& entry, std::string_view piece, std::size_t index,
                                      std::int64_t placed_at) {
  PartitionRecord record;
  record.name = entry.name ? std::string(*entry.name) : KernelDefaultName(index);
  record.offset = entry.offset ? QV_TRY(SectorsInBytes(*entry.offset, "offset", piece)) : placed_at;
  record.size = QV_TRY(SizeInBytes(entry.size, piece));
  record.flags = entry.flags;
  if (record.size > INT64_LIMIT - record.offset)
    return qv::fail("partition entry \"" + std::string(piece) + "\" ends beyond the largest offset");
  return record;
}

// Where the kernel places the entry after `record` when that entry has no offset. After a grow
// partition, whose end is unknown here, that is the grow partition's own offset (the kernel
// refuses any entry after it anyway).
std::int64_t EndForNext(const PartitionRecord& record) {
  return record.size < 0 ? record.offset : record.offset + record.size;
}

// Whether blanks after the complete entry `entry`, followed by `next`, still belong to it: blanks
// between a size or offset and the "@" or "(" that goes on with it.
bool EntryGoesOn(const EntryTexts& entry, char next) {
  const bool closed = entry.name || entry.flags != PartitionFlags{};
  return !closed && (next == '@' || next == '(');
}

// Whether the piece [begin, end) of the list is an entry, decided in constant time wherever the
// piece's form alone decides it, so that finding the list's end is one scan of the line however
// many blanks or ";"s a piece holds. Fed every byte of a piece that is no blank, in order.
class PieceScan {
 public:
  explicit PieceScan(std::size_t begin) : begin_(begin) {}

  // `c` at `i`; `after_blank` when blanks came right before it, `breaks` when it is a byte that no
  // number holds and that did not end the list (";", a closing quote). Blanks count as a break
  // between two bytes of a number, not around the "@" and "(" that numbers may be spaced from;
  // "(" and ")" count too, for the numbers' text before a later "(".
  void Take(char c, std::size_t i, bool after_blank, bool breaks) {
    const bool spaced_number = after_blank && previous_ != '\0' && previous_ != '@' && c != '@' && c != '(';
    if (spaced_number || breaks) ++breaks_;
    previous_ = c;
    if (c == '(') {
      if (first_open_ == NONE) {
        first_open_ = i;
        breaks_before_first_open_ = breaks_;
      }
      last_open_ = i;
      at_before_open_ = last_at_;
      ++breaks_;
    }
    if (c == ')') {
      if (first_open_ != NONE && first_close_ == NONE) first_close_ = i;
      ++breaks_;
    }
    if (c == '@') last_at_ = i;
  }

  bool IsEntry(std::string_view line, std::size_t end) {
    const std::string_view piece = line.substr(begin_, end - begin_);
    // size@offset(name) without flags is an entry by its form alone.
    if (piece.ends_with(')') && last_open_ != NONE && at_before_open_ != NONE) return true;
    std::string_view head = piece;
    TakeFlags(head);
    if (head.ends_with(')') && first_open_ != NONE) {
      // Named, with no "@" before the name: the numbers lie before the first "(" (a later "(" has
      // the first one in its numbers), read once.
      if (breaks_before_first_open_ != 0) return false;
      const bool whole_name = first_close_ == begin_ + head.size() - 1 || last_open_ == first_open_;
      if (!whole_name) return false;
      if (!head_known_) {
        head_known_ = true;
        head_reads_ = ReadsAsNumbers(line.substr(begin_, first_open_ - begin_));
      }
      return head_reads_;
    }
    // Unnamed: the whole piece is its numbers, which hold no blank between two of their bytes.
    if (breaks_ != 0) return false;
    if (end != known_end_ || last_at_ != known_at_) {
      known_end_ = end;
      known_at_ = last_at_;
      known_entry_ = MatchEntry(piece).has_value();
    }
    return known_entry_;
  }

 private:
  static constexpr std::size_t NONE = std::string_view::npos;

  std::size_t begin_;
  char previous_ = '\0';  // the last byte taken that is no blank
  std::size_t breaks_ = 0;
  std::size_t breaks_before_first_open_ = 0;
  std::size_t first_open_ = NONE;
  std::size_t first_close_ = NONE;  // the first ")" after the first "("
  std::size_t last_open_ = NONE;
  std::size_t last_at_ = NONE;
  std::size_t at_before_open_ = NONE;
  bool head_known_ = false;
  bool head_reads_ = false;
  // The piece the last answer for an unnamed piece was for (no piece ends at NONE).
  std::size_t known_end_ = NONE;
  std::size_t known_at_ = NONE;
  bool known_entry_ = false;
};

// Where the list that starts at `begin` ends: at a ";" after a complete entry, at the quote that
// closes a quoted value, or at white space after a complete entry, where the kernel's argument
// ends (also when a "," follows). Blanks inside an unfinished entry and after a "," stay in it.
std::size_t ListEnd(std::string_view line, std::size_t begin, bool quoted) {
  std::size_t piece_begin = begin;
  PieceScan scan(begin);
  bool after_blank = false;
  for (std::size_t i = begin; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ',') {
      piece_begin = i + 1;
      scan = PieceScan(piece_begin);
      after_blank = false;
      continue;
    }
    if (IsBlank(c)) {
      std::size_t run_end = i;
      while (run_end < line.size() && IsBlank(line[run_end])) ++run_end;
      if (run_end < line.size() && scan.IsEntry(line, i) &&
          !EntryGoesOn(SplitEntry(line.substr(piece_begin, i - piece_begin)), line[run_end]))
        return i;
      after_blank = true;
      i = run_end - 1;
      continue;
    }
    const bool ends_value = c == ';' || (quoted && c == '"');
    if (ends_value && scan.IsEntry(line, i)) return i;
    scan.Take(c, i, after_blank, ends_value);
    after_blank = false;
  }
  return line.size();
}

}  // namespace

std::optional<CmdlineMatch> MatchCmdline(std::string_view line) {
  if (FindWord(line.substr(0, 7), "cmdline", 0) != 0) return std::nullopt;
  const std::size_t word = FindWord(line, "mtdparts", 7);
  if (word == std::string_view::npos) return std::nullopt;
  const std::size_t colon = line.find(':', word + 8);
  if (colon == std::string_view::npos) return std::nullopt;
  // A value in quotes, or a whole argument in quotes, ends at its closing quote.
  const bool quoted = (word > 0 && line[word - 1] == '"') || line.substr(word, colon - word).find('"') != std::string_view::npos;
  return CmdlineMatch{colon + 1, ListEnd(line, colon + 1, quoted), word + 8};
}

std::optional<EntryTexts> MatchEntry(std::string_view piece) {
  const EntryTexts texts = SplitEntry(piece);
  if (IsFullForm(texts, piece)) return texts;
  if (!ReadEntry(texts, piece, 0, 0)) return std::nullopt;
  return texts;
}

std::optional<std::int64_t> ParseKernelNumber(std::string_view text) {
  const std::size_t last = text.find_last_not_of(" \t\v\f");
  int shift = 0;
  if (last != std::string_view::npos && last > 0 && !IsBlank(text[last - 1])) shift = SuffixShift(text[last]);
  const auto value = ParseIntegerText(shift == 0 ? text : text.substr(0, last));
  if (!value) return std::nullopt;
  const std::int64_t limit = INT64_LIMIT >> shift;
  if (*value > limit || *value < -limit) return std::nullopt;
  return *value * (std::int64_t{1} << shift);
}

bool IsKernelSpace(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r') || byte == 0xA0;
}

std::size_t NameBreakAt(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsKernelSpace(static_cast<unsigned char>(name[i])) || name[i] == ')') return i;
  }
  return std::string_view::npos;
}

qv::result<PartitionTable> ParsePartitionList(std::string_view list) {
  PartitionTable table;
  std::vector<PartitionRecord> entries;
  const auto pieces = Pieces(list);
  std::int64_t placed_at = 0;
  for (std::size_t index = 0; index < pieces.size(); ++index) {
    const std::string_view piece = pieces[index];
    if (const auto entry = MatchEntry(piece)) {
      entries.push_back(QV_TRY(ReadEntry(*entry, piece, index, placed_at)));
      placed_at = EndForNext(entries.back());
    } else if (!IsBlankText(piece)) {
      table.dropped_pieces.emplace_back(piece);
    }
  }
  if (entries.empty()) return table;

  // A gap between the end of one entry and the start of the next becomes a hidden record, so
  // that the rows show the whole device. After a grow partition at offset 0 the running end is
  // below 0; such a gap has no offset to be shown at and is left out.
  std::int64_t end = entries.front().offset;
  for (auto& entry : entries) {
    if (end >= 0 && end < entry.offset)
      table.records.push_back(PartitionRecord{"", end, entry.offset - end, true, {}});
    end = entry.offset + entry.size;
    table.records.push_back(std::move(entry));
  }
  return table;
}

std::string EntryText(const PartitionRecord& record) {
  const std::string size = record.size < 0 ? "-" : HexSectors(record.size);
  std::string text = size + "@" + HexSectors(record.offset) + "(" + record.name + ")";
  for (const auto& word : FlagWords(record.flags)) text += word;
  return text;
}

std::string PartitionListText(const std::vector<PartitionRecord>& records) {
  std::string text;
  for (const auto& record : records) {
    if (!text.empty()) text += ',';
    text += EntryText(record);
  }
  return text;
}

}  // namespace zonewright

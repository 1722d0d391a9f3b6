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

// The partition list can end only right after an entry's closing ")": at a run of blanks that
// follows a piece matching size@offset(name) and that is not followed by a ",". Kernel arguments
// are separated by blanks, while blanks around an entry's numbers, after its "@", before its "(",
// inside its name or around a "," belong to the entry or to the list; ending the list there
// would cut an entry in two and lose it on the next save.
std::size_t ListEnd(std::string_view line, std::size_t begin) {
  std::size_t piece_begin = begin;
  for (std::size_t i = begin; i < line.size(); ++i) {
    if (line[i] == ',') piece_begin = i + 1;
    if (!IsBlank(line[i]) || i == piece_begin || line[i - 1] != ')') continue;
    std::size_t run_end = i;
    while (run_end < line.size() && IsBlank(line[run_end])) ++run_end;
    const bool more_list = run_end == line.size() || line[run_end] == ',';
    if (!more_list && MatchEntry(line.substr(piece_begin, i - piece_begin))) return i;
    i = run_end - 1;
  }
  return line.size();
}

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

std::string HexSectors(std::int64_t bytes) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "0x%08" PRIX64, static_cast<std::uint64_t>(bytes / SECTOR_SIZE));
  return buffer;
}

// A number of sectors from an entry, in bytes.
qv::result<std::int64_t> SectorsInBytes(std::string_view text, const char* what, std::string_view piece) {
  const auto sectors = ParseIntegerText(text);
  const std::string where = std::string("partition entry \"") + std::string(piece) + "\": " + what;
  if (!sectors) return qv::fail(where + " \"" + std::string(text) + "\" is not a number");
  if (*sectors < 0) return qv::fail(where + " \"" + std::string(text) + "\" is below 0");
  if (*sectors > INT64_LIMIT / SECTOR_SIZE) return qv::fail(where + " \"" + std::string(text) + "\" is too large");
  return *sectors * SECTOR_SIZE;
}

qv::result<PartitionRecord> ReadEntry(const EntryTexts& entry, std::string_view piece) {
  PartitionRecord record;
  record.name = std::string(entry.name);
  record.offset = QV_TRY(SectorsInBytes(entry.offset, "offset", piece));
  if (TrimBlanks(entry.size) == "-") {
    record.size = GROW_SIZE;
  } else {
    record.size = QV_TRY(SectorsInBytes(entry.size, "size", piece));
  }
  if (record.size > INT64_LIMIT - record.offset)
    return qv::fail("partition entry \"" + std::string(piece) + "\" ends beyond the largest offset");
  return record;
}

}  // namespace

std::optional<CmdlineMatch> MatchCmdline(std::string_view line) {
  if (FindWord(line.substr(0, 7), "cmdline", 0) != 0) return std::nullopt;
  const std::size_t word = FindWord(line, "mtdparts", 7);
  if (word == std::string_view::npos) return std::nullopt;
  const std::size_t colon = line.find(':', word + 8);
  if (colon == std::string_view::npos) return std::nullopt;
  return CmdlineMatch{colon + 1, ListEnd(line, colon + 1)};
}

std::optional<EntryTexts> MatchEntry(std::string_view piece) {
  if (piece.empty() || piece.back() != ')') return std::nullopt;
  const std::size_t open = piece.rfind('(');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t at = piece.rfind('@', open);
  if (at == std::string_view::npos) return std::nullopt;
  return EntryTexts{piece.substr(0, at), piece.substr(at + 1, open - at - 1),
                    piece.substr(open + 1, piece.size() - open - 2)};
}

qv::result<PartitionTable> ParsePartitionList(std::string_view list) {
  PartitionTable table;
  std::vector<PartitionRecord> entries;
  for (std::size_t begin = 0;;) {
    const std::size_t comma = list.find(',', begin);
    const std::string_view piece = list.substr(begin, comma == std::string_view::npos ? comma : comma - begin);
    if (const auto entry = MatchEntry(piece)) {
      entries.push_back(QV_TRY(ReadEntry(*entry, piece)));
    } else if (!IsBlankText(piece)) {
      table.dropped_pieces.emplace_back(piece);
    }
    if (comma == std::string_view::npos) break;
    begin = comma + 1;
  }
  if (entries.empty()) return table;

  // A gap between the end of one entry and the start of the next becomes a hidden record, so
  // that the rows show the whole device. After a grow partition at offset 0 the running end is
  // below 0; such a gap has no offset to be shown at and is left out.
  std::int64_t end = entries.front().offset;
  for (auto& entry : entries) {
    if (end >= 0 && end < entry.offset)
      table.records.push_back(PartitionRecord{"", end, entry.offset - end, true});
    end = entry.offset + entry.size;
    table.records.push_back(std::move(entry));
  }
  return table;
}

std::string EntryText(const PartitionRecord& record) {
  const std::string size = record.size < 0 ? "-" : HexSectors(record.size);
  return size + "@" + HexSectors(record.offset) + "(" + record.name + ")";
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

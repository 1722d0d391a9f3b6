#include "parameter_file.h"

#include "file_io.h"

namespace zonewright {
namespace {

// The lines of a text whose lines end with LF, CR or CRLF; a final line end starts no further line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(begin, i - begin));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  if (begin < text.size()) lines.push_back(text.substr(begin));
  return lines;
}

std::string_view StripLine(std::string_view line) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const std::size_t first = line.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

std::string_view AsText(const qv::byte_vector& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::vector<CmdlineLine> CmdlineLines(std::string_view text) {
  std::vector<CmdlineLine> found;
  const auto lines = SplitLines(text);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string_view line = StripLine(lines[index]);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (const auto match = MatchCmdline(line)) found.push_back(CmdlineLine{index + 1, line, *match});
  }
  return found;
}

std::optional<std::string_view> PartitionListOf(std::string_view text) {
  // Only the first matching line is read.
  const auto lines = CmdlineLines(text);
  if (lines.empty()) return std::nullopt;
  return lines.front().List();
}

qv::result<PartitionTable> ParseParameterText(std::string_view text) {
  const auto list = PartitionListOf(text);
  if (!list) return PartitionTable{};
  return ParsePartitionList(*list);
}

qv::result<PartitionTable> LoadParameterFile(const std::filesystem::path& path) {
  const auto bytes = QV_TRY(qv::read_file(path));
  return ParseParameterText(AsText(bytes));
}

std::string RewriteParameterText(std::string_view text, const std::vector<PartitionRecord>& visible) {
  const std::string list = PartitionListText(visible);
  std::string out;
  out.reserve(text.size() + list.size());
  for (const std::string_view raw : SplitLines(text)) {
    const std::string_view line = StripLine(raw);
    // Every matching line gets the list, not only the one that was read.
    if (const auto match = MatchCmdline(line)) {
      out += line.substr(0, match->list_begin);
      out += list;
      out += line.substr(match->list_end);
    } else {
      out += line;
    }
    out += '\n';
  }
  return out;
}

qv::result<std::vector<PartitionRecord>> SaveParameterFile(const std::filesystem::path& parameter,
                                                           const std::vector<PartitionRow>& rows) {
  if (parameter.empty()) return qv::fail("no parameter file has been loaded");
  // Every row is read back before anything is written: the snapshot needs them all.
  auto records = QV_TRY(RowsToRecords(rows));
  std::vector<PartitionRecord> visible;
  for (const auto& record : records) {
    if (!record.hide) visible.push_back(record);
  }
  // Held from reading to replacing, so that a save by another instance cannot be lost in between.
  const auto locked = QV_TRY(qv::input_file::open(parameter, qv::edit_lock::fail_if_busy));
  const auto original = QV_TRY(qv::read_file(locked));
  const std::string content = RewriteParameterText(AsText(original), visible);
  // The work file is the replacement's own temporary file beside the parameter file: of this
  // save alone, on the same file system as the file it replaces, and never left behind.
  QV_TRY_IN("cannot replace the parameter file", qv::write_file_atomic(locked, AsBytes(content)));
  return records;
}

}  // namespace zonewright

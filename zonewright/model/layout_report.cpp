/*
 * Builds the report on a partition list and renders it as plain text or JSON. ReportLayout gathers
 * problems from the line's text, the records, the kernel's reading of the line and the images to
 * fit, and turns each into a ReportedProblem with its kind's name, its weight and a finished
 * sentence. The rendering functions then use just the report, so they need no access to the table.
 * PartitionOfRow gives the sentences one way to name a record, which is why the partitions of the
 * shown list are computed before the problem texts are made.
 */
#include "layout_report.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "layout_check.h"
#include "line_check.h"
#include "parameter_file.h"
#include "message_text.h"

namespace zonewright {
namespace {

// These names go into the JSON as the kind of a problem, and SummaryLine compares with one of
// them, so a changed spelling reaches both.
const char* KindName(LayoutProblemKind kind) {
  switch (kind) {
    case LayoutProblemKind::NoVisiblePartition: return "NoVisiblePartition";
    case LayoutProblemKind::SizeZero: return "SizeZero";
    case LayoutProblemKind::GrowNotLast: return "GrowNotLast";
    case LayoutProblemKind::Overlap: return "Overlap";
    case LayoutProblemKind::EmptyName: return "EmptyName";
    case LayoutProblemKind::DuplicateName: return "DuplicateName";
    case LayoutProblemKind::NameBreaksList: return "NameBreaksList";
    case LayoutProblemKind::PastDeviceEnd: return "PastDeviceEnd";
    case LayoutProblemKind::KernelRefusesList: return "KernelRefusesList";
    case LayoutProblemKind::KernelIgnoresList: return "KernelIgnoresList";
    case LayoutProblemKind::KernelReadsOtherwise: return "KernelReadsOtherwise";
    case LayoutProblemKind::EraseUnaligned: return "EraseUnaligned";
    case LayoutProblemKind::CmdlineTooLong: return "CmdlineTooLong";
    case LayoutProblemKind::CmdlineLinesDiffer: return "CmdlineLinesDiffer";
  }
  return "";
}

const char* KindName(CheckProblemKind kind) {
  switch (kind) {
    case CheckProblemKind::BlankEndsList: return "BlankEndsList";
    case CheckProblemKind::ImageTooLarge: return "ImageTooLarge";
    case CheckProblemKind::NoPartitionForImage: return "NoPartitionForImage";
  }
  return "";
}

// The type of kind selects the overloads of KindName and RefusedByKernel, so another enum of
// problems needs both functions.
template <class Kind>
ReportedProblem Problem(Kind kind, std::string text) {
  return ReportedProblem{KindName(kind), RefusedByKernel(kind), std::move(text)};
}

std::string ByteText(char byte) {
  char buffer[8];
  // Through unsigned char, as a negative char would be widened with its sign and byte 0xA0 would
  // come out with leading F digits. The text takes 5 of the 8 bytes with its closing zero.
  std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned char>(byte));
  return buffer;
}

// How problems name a record: as the partition the kernel creates from it, or, where the kernel
// creates none (one it skips at the device's end), as the row.
class PartitionOfRow {
 public:
  PartitionOfRow(const std::vector<KernelPartition>& partitions, const std::vector<PartitionRecord>& records)
      : partitions_(partitions), records_(records) {}

  // Gives null where no partition came from the row; otherwise the pointer leads into the caller's
  // vector and lasts as long as that.
  const KernelPartition* Find(std::size_t row) const {
    const auto found = std::find_if(partitions_.begin(), partitions_.end(),
                                    [row](const KernelPartition& partition) { return partition.row == row; });
    return found == partitions_.end() ? nullptr : &*found;
  }

  std::string Named(std::size_t row) const {
    if (const auto* partition = Find(row)) return NamedPartition(*partition);
    const std::string name = row < records_.size() ? records_[row].name : std::string();
    // Rows count from 0 inside the program but from 1 in messages, so row 0 reads as "row 1"; mtd
    // numbers stay counted from 0.
    return "row " + std::to_string(row + 1) + (name.empty() ? "" : " " + qv::quoted_for_message(name));
  }

  // Leaves the name out, for the duplicate-name message that quotes the shared name once at its
  // end.
  std::string Number(std::size_t row) const {
    const auto* partition = Find(row);
    return partition ? "mtd" + std::to_string(partition->mtd) : "row " + std::to_string(row + 1);
  }

 private:
  // References, so both vectors must outlive this object; ReportLayout keeps them in place while
  // it makes the texts.
  const std::vector<KernelPartition>& partitions_;
  const std::vector<PartitionRecord>& records_;
};

// Where a partition lies against the end of the device, and what the kernel does with it.
std::string PastDeviceEndText(const PartitionRecord& record, const PartitionOfRow& partition, std::size_t row,
                              std::int64_t device_size) {
  const std::string device_end = "the end of the device at " + HexText(device_size);
  // The three cases depend on this order: starts at or past the end are settled first, so the last
  // return is left with partitions that start inside the device and end past it. On a device of
  // 0x1000 bytes, offset 0x800 with size 0xC00 ends at 0x1400.
  if (record.offset == device_size)
    return partition.Named(row) + " starts at " + device_end + ": the kernel skips it, and it takes no mtd number";
  if (record.offset > device_size)
    return partition.Named(row) + " starts at " + HexText(record.offset) + ", past " + device_end +
           ": the kernel disables it and leaves it empty";
  return partition.Named(row) + " ends at " + HexText(record.offset + record.size) + ", past " + device_end +
         ": the kernel cuts it short there";
}

std::string IgnoredText(const LayoutProblem& problem) {
  const std::string never = "the kernel never reads this list: ";
  switch (problem.cause) {
    case IgnoredBecause::NoKernelKey:
      // With no key to quote, the sentence stays general; otherwise it shows the key found, so
      // that a wrong spelling can be seen.
      if (problem.detail.empty()) return never + "it is in no argument that starts with \"mtdparts=\"";
      return never + "its argument " + qv::quoted_for_message(problem.detail) +
             " is no \"mtdparts=\" (the kernel takes that key in lower case, with the \"=\" right after it)";
    case IgnoredBecause::AfterEndOfOptions:
      return never + "it stands after \"--\", where the kernel's own arguments end";
    case IgnoredBecause::LaterArgument:
      return never + "a later \"mtdparts=\" argument on the line replaces it";
    case IgnoredBecause::LaterDevice:
      return never + "a later list for the device " + qv::quoted_for_message(problem.detail) + " in the same value replaces it";
  }
  return never;
}

std::string RefusedText(const LayoutProblem& problem) {
  // For this kind the fields carry the kernel's reading: detail is its message, number the entry's
  // place, name what that entry belongs to, and other_name the text where reading stopped, empty
  // at the value's end.
  std::string text = "the kernel refuses the whole \"mtdparts=\" value: \"" + problem.detail + "\"";
  if (!problem.name.empty())
    text += " at entry " + std::to_string(problem.number) + " of " + qv::quoted_for_message(problem.name) + " (counted from 0)";
  return text + ", where it reads " + (problem.other_name.empty() ? "the value's end" : qv::quoted_for_message(problem.other_name));
}

std::string LayoutProblemText(const LayoutProblem& problem, const PartitionOfRow& partition,
                              const std::vector<PartitionRecord>& records, std::optional<std::int64_t> device_size) {
  switch (problem.kind) {
    case LayoutProblemKind::NoVisiblePartition:
      return "the list has no partition";
    case LayoutProblemKind::SizeZero:
      return partition.Named(problem.row) + " has size 0";
    case LayoutProblemKind::GrowNotLast:
      return partition.Named(problem.row) + " takes the rest of the device but is not the last partition";
    case LayoutProblemKind::Overlap:
      return partition.Named(problem.other_row) + " and " + partition.Named(problem.row) + " overlap";
    case LayoutProblemKind::EmptyName:
      return partition.Named(problem.row) + " has no name";
    case LayoutProblemKind::DuplicateName:
      return partition.Number(problem.other_row) + " and " + partition.Number(problem.row) + " are both named " +
             qv::quoted_for_message(problem.name);
    case LayoutProblemKind::NameBreaksList:
      // Indexing needs a found position. CheckLayout reports this kind only where NameBreakAt
      // finds one, and problem.name is a copy of the same name.
      return partition.Named(problem.row) + ": the kernel's reading of the name ends at its byte " +
             ByteText(problem.name[NameBreakAt(problem.name)]);
    case LayoutProblemKind::PastDeviceEnd:
      // CheckLayout reports this kind only with a known device size, so the fallback of 0 just
      // satisfies the type.
      return PastDeviceEndText(records[problem.row], partition, problem.row, device_size.value_or(0));
    case LayoutProblemKind::KernelRefusesList:
      return RefusedText(problem);
    case LayoutProblemKind::KernelIgnoresList:
      return IgnoredText(problem);
    case LayoutProblemKind::KernelReadsOtherwise:
      return "the kernel reads the line otherwise than the list shows: " + problem.detail;
    case LayoutProblemKind::EraseUnaligned:
      // Here other_row holds an mtd number and not a row, so the partition is named directly
      // instead of through PartitionOfRow.
      return "mtd" + std::to_string(problem.other_row) + " " + qv::quoted_for_message(problem.name) + (problem.at_start ? " starts " : " ends ") +
             HexText(static_cast<std::int64_t>(problem.number)) + " bytes after an erase block: the kernel makes it read-only";
    case LayoutProblemKind::CmdlineTooLong:
      return "the command line of the CMDLINE line (line " + std::to_string(problem.line) + ") is " +
             std::to_string(problem.number) + " bytes long, more than the " + std::to_string(problem.limit) +
             " the bootloader passes on (--cmdline-max); the partition list takes " + std::to_string(problem.other_number) +
             " of them";
    case LayoutProblemKind::CmdlineLinesDiffer:
      return "line " + std::to_string(problem.other_line) + " is another CMDLINE line with another partition list: Save writes line " +
             std::to_string(problem.line) + "'s list into line " + std::to_string(problem.other_line) + " too";
  }
  return {};
}

// White space that ends the list where a "," follows it: the kernel's argument ends there, and so
// does the list shown; the text after it is kept as it is but read by nobody as partitions.
std::vector<ReportedProblem> TailProblems(std::string_view text) {
  const auto lines = CmdlineLines(text);
  if (lines.empty()) return {};
  const std::string_view tail = lines.front().text.substr(lines.front().match.list_end);
  const std::size_t comma = tail.find_first_not_of(" \t\v\f");
  // A tail of " ,0x100" has its comma at 1 and is reported. At 0 no white space comes before the
  // comma, and with another character, as in " root=", no further list entry follows; neither is
  // reported.
  if (comma == 0 || comma == std::string_view::npos || tail[comma] != ',') return {};
  return {Problem(CheckProblemKind::BlankEndsList,
                  "the kernel's command-line argument ends at the white space before " +
                      qv::quoted_for_message(tail.substr(comma, 24)) + ": the list ends there, and what follows is no partition")};
}

// An image without a partition is reported and the next one is checked, but an unknown size ends
// the whole check as an error, since no comparison is possible then.
qv::result<std::vector<ReportedProblem>> ImageProblems(const std::vector<KernelPartition>& partitions,
                                                       const std::vector<ImageToFit>& images) {
  std::vector<ReportedProblem> problems;
  for (const auto& image : images) {
    // Takes the first partition with the name, so where a name occurs twice the later one is not
    // compared.
    const auto partition = std::find_if(partitions.begin(), partitions.end(),
                                        [&image](const KernelPartition& p) { return p.name == image.partition; });
    if (partition == partitions.end()) {
      problems.push_back(Problem(CheckProblemKind::NoPartitionForImage,
                                 "no partition is named " + qv::quoted_for_message(image.partition) + " for " + qv::quoted_for_message(image.file)));
      continue;
    }
    if (!partition->size)
      return qv::fail(NamedPartition(*partition) + " grows to the end of the device, so " + qv::quoted_for_message(image.file) +
                      " can be checked against it only with the device's size (--device-size)");
    // An image of exactly the partition's size fits. The cast keeps the comparison between
    // unsigned numbers.
    if (image.size > static_cast<std::uint64_t>(*partition->size)) {
      problems.push_back(Problem(CheckProblemKind::ImageTooLarge,
                                 qv::quoted_for_message(image.file) + " (" + std::to_string(image.size) + " bytes) is larger than " +
                                     NamedPartition(*partition) + " (" + std::to_string(*partition->size) + " bytes)"));
    }
  }
  return problems;
}

std::string Padded(std::string text, std::size_t width) {
  // The larger of the two widths, so that a text wider than its column is never cut.
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

std::string JoinedFlags(const PartitionFlags& flags) {
  std::string text;
  for (const auto& word : FlagWords(flags)) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The partitions as a table whose number columns line up; the name comes last, as names of any
// script and width follow without spoiling the alignment.
std::string PartitionTableText(const std::vector<KernelPartition>& partitions) {
  // The headings are the first line, so they count for the widths as well: the mtd column is at
  // least 3 wide, and "0" is followed by 2 spaces of padding and the 2 between columns.
  std::vector<std::array<std::string, 5>> lines = {{"mtd", "offset", "size", "flags", "name"}};
  for (const auto& partition : partitions) {
    lines.push_back({std::to_string(partition.mtd), HexText(partition.offset),
                     partition.size ? HexText(*partition.size) : "-", JoinedFlags(partition.flags),
                     qv::escape_for_message(partition.name)});
  }
  std::array<std::size_t, 4> widths{};
  for (const auto& line : lines) {
    for (std::size_t column = 0; column < widths.size(); ++column)
      widths[column] = std::max(widths[column], line[column].size());
  }
  std::string text;
  for (const auto& line : lines) {
    std::string row;
    for (std::size_t column = 0; column < widths.size(); ++column) row += Padded(line[column], widths[column]) + "  ";
    row += line[4];
    // An empty name would leave the padding of the flags column at the line's end.
    row.erase(row.find_last_not_of(' ') + 1);
    text += row + "\n";
  }
  return text;
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string SummaryLine(const LayoutReport& report) {
  if (report.Clean()) return "no problems";
  std::string line;
  if (!report.problems.empty()) line = Counted(report.problems.size(), "problem", "problems");
  if (!report.dropped.empty())
    line += (line.empty() ? "" : ", ") + Counted(report.dropped.size(), "dropped piece", "dropped pieces");
  // Tells the two fatal outcomes apart: a list never read, or one refused. The refusal is asked
  // for first and wins where both occur.
  const auto fatal = [&report](bool ignored) {
    return std::any_of(report.problems.begin(), report.problems.end(), [ignored](const ReportedProblem& problem) {
      return problem.fatal && (problem.kind == "KernelIgnoresList") == ignored;
    });
  };
  if (fatal(false)) line += ": the kernel refuses the whole list and creates no partition";
  else if (fatal(true)) line += ": the kernel never reads the list";
  return line;
}

nlohmann::ordered_json PartitionsJson(const std::vector<KernelPartition>& list) {
  // Made an array at once, so that no partitions give [] and not null.
  nlohmann::ordered_json partitions = nlohmann::ordered_json::array();
  for (const auto& partition : list) {
    // A null size stands for a partition that grows to the end of a device of unknown size.
    partitions.push_back({{"mtd", partition.mtd},
                          {"name", partition.name},
                          {"offset", partition.offset},
                          {"size", partition.size ? nlohmann::ordered_json(*partition.size) : nullptr},
                          {"flags", FlagWords(partition.flags)}});
  }
  return partitions;
}

}  // namespace

bool RefusedByKernel(CheckProblemKind kind) {
  switch (kind) {
    case CheckProblemKind::BlankEndsList:
    case CheckProblemKind::ImageTooLarge:
    case CheckProblemKind::NoPartitionForImage: return false;
  }
  return true;
}

qv::result<LayoutReport> ReportLayout(std::string_view text, const PartitionTable& table, const CheckInputs& inputs) {
  LayoutReport report;
  // The partitions as the shown list gives them. Problems of the records carry rows of
  // table.records, so their texts are looked up here even when the kernel reads the line
  // otherwise.
  const auto list_partitions = KernelPartitions(table.records, inputs.device_size);
  const LineCheckSettings settings{inputs.device_size, inputs.erase_size, inputs.cmdline_max};
  LineCheck line = CheckCmdline(text, table.records, settings);
  // Where the line's own check yields partitions, those are shown and the images are compared with
  // them; the list's are the fallback.
  report.partitions = line.created ? *line.created : list_partitions;
  report.other_devices = std::move(line.other_devices);
  report.dropped = table.dropped_pieces;
  // Assigned first, so the later additions follow it: the tail, the records, the line, the images.
  report.problems = TailProblems(text);
  const PartitionOfRow partition(list_partitions, table.records);
  auto problems = CheckLayout(table.records, inputs.device_size);
  problems.insert(problems.end(), line.problems.begin(), line.problems.end());
  for (const auto& problem : problems) {
    report.problems.push_back(Problem(problem.kind, LayoutProblemText(problem, partition, table.records, inputs.device_size)));
  }
  for (auto& problem : QV_TRY(ImageProblems(report.partitions, inputs.images))) report.problems.push_back(problem);
  // Fatal problems move to the front, and both groups keep the order in which they were gathered.
  std::stable_partition(report.problems.begin(), report.problems.end(),
                        [](const ReportedProblem& problem) { return problem.fatal; });
  return report;
}

std::vector<std::string> ProblemLines(const LayoutReport& report) {
  std::vector<std::string> lines;
  for (const auto& problem : report.problems) lines.push_back((problem.fatal ? "fatal: " : "problem: ") + problem.text);
  for (const auto& piece : report.dropped) lines.push_back("dropped: " + qv::quoted_for_message(piece) + " is not a partition entry");
  return lines;
}

std::string ReportText(const LayoutReport& report) {
  std::string text = report.partitions.empty() ? "no partitions\n" : PartitionTableText(report.partitions);
  // Each further device starts with a blank line; one more below separates the last table from the
  // problems.
  for (const auto& device : report.other_devices) {
    text += "\ndevice " + qv::quoted_for_message(device.mtd_id) + ":\n";
    text += device.partitions.empty() ? "no partitions\n" : PartitionTableText(device.partitions);
  }
  if (!report.other_devices.empty()) text += "\n";
  for (const auto& line : ProblemLines(report)) text += line + "\n";
  return text + SummaryLine(report) + "\n";
}

std::string ReportJson(const LayoutReport& report, std::string_view file, bool one_line) {
  const nlohmann::ordered_json partitions = PartitionsJson(report.partitions);
  nlohmann::ordered_json devices = nlohmann::ordered_json::array();
  for (const auto& device : report.other_devices) {
    devices.push_back({{"device", device.mtd_id}, {"partitions", PartitionsJson(device.partitions)}});
  }
  nlohmann::ordered_json problems = nlohmann::ordered_json::array();
  for (const auto& problem : report.problems) {
    problems.push_back({{"kind", problem.kind}, {"fatal", problem.fatal}, {"text", problem.text}});
  }
  // ordered_json keeps the keys in the order written here, where the plain json type would sort
  // them.
  const nlohmann::ordered_json object = {
      {"file", file}, {"partitions", partitions}, {"devices", devices}, {"problems", problems}, {"dropped", report.dropped}};
  // Names and pieces come from the file as they are: bytes that are not UTF-8 become U+FFFD.
  return object.dump(one_line ? -1 : 2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

std::string ErrorJsonLine(std::string_view file, std::string_view error) {
  const nlohmann::ordered_json object = {{"file", file}, {"error", error}};
  // A dump without this handler throws on bytes that are not UTF-8, and a file name or error text
  // may hold such bytes. An indent of -1 keeps the object on one line.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace zonewright

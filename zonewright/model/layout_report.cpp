#include "layout_report.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "layout_check.h"
#include "message_text.h"

namespace zonewright {
namespace {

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
  }
  return "";
}

const char* KindName(CheckProblemKind kind) {
  switch (kind) {
    case CheckProblemKind::EmptyEntry: return "EmptyEntry";
    case CheckProblemKind::BlankCutsEntry: return "BlankCutsEntry";
    case CheckProblemKind::BlankEndsList: return "BlankEndsList";
    case CheckProblemKind::ImageTooLarge: return "ImageTooLarge";
    case CheckProblemKind::NoPartitionForImage: return "NoPartitionForImage";
  }
  return "";
}

template <class Kind>
ReportedProblem Problem(Kind kind, std::string text) {
  return ReportedProblem{KindName(kind), RefusedByKernel(kind), std::move(text)};
}

std::string Quoted(std::string_view text) { return "\"" + qv::escape_for_message(text) + "\""; }

std::string ByteText(char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned char>(byte));
  return buffer;
}

// The kernel partition of each record that has one (the visible ones).
class PartitionOfRow {
 public:
  explicit PartitionOfRow(const std::vector<KernelPartition>& partitions) : partitions_(partitions) {}

  const KernelPartition& operator()(std::size_t row) const {
    return *std::find_if(partitions_.begin(), partitions_.end(),
                         [row](const KernelPartition& partition) { return partition.row == row; });
  }

 private:
  const std::vector<KernelPartition>& partitions_;
};

// Where a partition lies against the end of the device: starting at or past it, or ending past it.
std::string PastDeviceEndText(const KernelPartition& partition, std::int64_t device_size) {
  const std::string device_end = "the end of the device at " + HexText(device_size);
  if (partition.offset >= device_size)
    return NamedPartition(partition) + " starts at " + HexText(partition.offset) + ", at or past " + device_end +
           ": the kernel leaves it empty";
  return NamedPartition(partition) + " ends at " + HexText(partition.offset + partition.size.value_or(0)) + ", past " +
         device_end + ": the kernel cuts it short there";
}

std::string LayoutProblemText(const LayoutProblem& problem, const PartitionOfRow& partition,
                              std::optional<std::int64_t> device_size) {
  switch (problem.kind) {
    case LayoutProblemKind::NoVisiblePartition:
      return "the list has no partition";
    case LayoutProblemKind::SizeZero:
      return NamedPartition(partition(problem.row)) + " has size 0";
    case LayoutProblemKind::GrowNotLast:
      return NamedPartition(partition(problem.row)) + " takes the rest of the device but is not the last partition";
    case LayoutProblemKind::Overlap:
      return NamedPartition(partition(problem.other_row)) + " and " + NamedPartition(partition(problem.row)) + " overlap";
    case LayoutProblemKind::EmptyName:
      return NamedPartition(partition(problem.row)) + " has no name";
    case LayoutProblemKind::DuplicateName:
      return "mtd" + std::to_string(partition(problem.other_row).mtd) + " and mtd" +
             std::to_string(partition(problem.row).mtd) + " are both named " + Quoted(problem.name);
    case LayoutProblemKind::NameBreaksList:
      return NamedPartition(partition(problem.row)) + ": the kernel's reading of the name ends at its byte " +
             ByteText(problem.name[NameBreakAt(problem.name)]);
    case LayoutProblemKind::PastDeviceEnd:
      return PastDeviceEndText(partition(problem.row), device_size.value_or(0));
  }
  return {};
}

std::vector<ReportedProblem> TextProblems(const std::optional<KernelStop>& stop) {
  if (!stop) return {};
  switch (stop->cause) {
    case KernelStop::Cause::EmptyEntry:
      return {Problem(CheckProblemKind::EmptyEntry,
                      "entry " + std::to_string(stop->piece) +
                          " of the list (counted from 0) is empty: the kernel reads it as a partition of size 0")};
    case KernelStop::Cause::BlankCutsEntry:
      return {Problem(CheckProblemKind::BlankCutsEntry,
                      "the kernel's command-line argument ends at the white space in " + Quoted(stop->text) +
                          ", which leaves it an unfinished entry")};
    case KernelStop::Cause::BlankEndsList:
      return {Problem(CheckProblemKind::BlankEndsList,
                      "the kernel's command-line argument ends at the white space in " + Quoted(stop->text) +
                          ": the kernel reads the list only up to there")};
  }
  return {};
}

qv::result<std::vector<ReportedProblem>> ImageProblems(const std::vector<KernelPartition>& partitions,
                                                       const std::vector<ImageToFit>& images) {
  std::vector<ReportedProblem> problems;
  for (const auto& image : images) {
    const auto partition = std::find_if(partitions.begin(), partitions.end(),
                                        [&image](const KernelPartition& p) { return p.name == image.partition; });
    if (partition == partitions.end()) {
      problems.push_back(Problem(CheckProblemKind::NoPartitionForImage,
                                 "no partition is named " + Quoted(image.partition) + " for " + Quoted(image.file)));
      continue;
    }
    if (!partition->size)
      return qv::fail(NamedPartition(*partition) + " grows to the end of the device, so " + Quoted(image.file) +
                      " can be checked against it only with the device's size (--device-size)");
    if (image.size > static_cast<std::uint64_t>(*partition->size)) {
      problems.push_back(Problem(CheckProblemKind::ImageTooLarge,
                                 Quoted(image.file) + " (" + std::to_string(image.size) + " bytes) is larger than " +
                                     NamedPartition(*partition) + " (" + std::to_string(*partition->size) + " bytes)"));
    }
  }
  return problems;
}

std::string Padded(std::string text, std::size_t width) {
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
  const bool refused = std::any_of(report.problems.begin(), report.problems.end(),
                                   [](const ReportedProblem& problem) { return problem.fatal; });
  if (refused) line += ": the kernel refuses the whole list and creates no partition";
  return line;
}

}  // namespace

bool RefusedByKernel(CheckProblemKind kind) {
  switch (kind) {
    case CheckProblemKind::EmptyEntry:
    case CheckProblemKind::BlankCutsEntry: return true;
    case CheckProblemKind::BlankEndsList:
    case CheckProblemKind::ImageTooLarge:
    case CheckProblemKind::NoPartitionForImage: return false;
  }
  return true;
}

qv::result<LayoutReport> ReportLayout(const PartitionTable& table, const CheckInputs& inputs) {
  LayoutReport report;
  report.partitions = KernelPartitions(table.records, inputs.device_size);
  report.dropped = table.dropped_pieces;
  report.problems = TextProblems(table.kernel_stop);
  const PartitionOfRow partition(report.partitions);
  for (const auto& problem : CheckLayout(table.records, inputs.device_size)) {
    report.problems.push_back(Problem(problem.kind, LayoutProblemText(problem, partition, inputs.device_size)));
  }
  for (auto& problem : QV_TRY(ImageProblems(report.partitions, inputs.images))) report.problems.push_back(problem);
  std::stable_partition(report.problems.begin(), report.problems.end(),
                        [](const ReportedProblem& problem) { return problem.fatal; });
  return report;
}

std::vector<std::string> ProblemLines(const LayoutReport& report) {
  std::vector<std::string> lines;
  for (const auto& problem : report.problems) lines.push_back((problem.fatal ? "fatal: " : "problem: ") + problem.text);
  for (const auto& piece : report.dropped) lines.push_back("dropped: " + Quoted(piece) + " is not a partition entry");
  return lines;
}

std::string ReportText(const LayoutReport& report) {
  std::string text = report.partitions.empty() ? "no partitions\n" : PartitionTableText(report.partitions);
  for (const auto& line : ProblemLines(report)) text += line + "\n";
  return text + SummaryLine(report) + "\n";
}

std::string ReportJson(const LayoutReport& report, std::string_view file) {
  nlohmann::ordered_json partitions = nlohmann::ordered_json::array();
  for (const auto& partition : report.partitions) {
    partitions.push_back({{"mtd", partition.mtd},
                          {"name", partition.name},
                          {"offset", partition.offset},
                          {"size", partition.size ? nlohmann::ordered_json(*partition.size) : nullptr},
                          {"flags", FlagWords(partition.flags)}});
  }
  nlohmann::ordered_json problems = nlohmann::ordered_json::array();
  for (const auto& problem : report.problems) {
    problems.push_back({{"kind", problem.kind}, {"fatal", problem.fatal}, {"text", problem.text}});
  }
  const nlohmann::ordered_json object = {
      {"file", file}, {"partitions", partitions}, {"problems", problems}, {"dropped", report.dropped}};
  // Names and pieces come from the file as they are: bytes that are not UTF-8 become U+FFFD.
  return object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace zonewright

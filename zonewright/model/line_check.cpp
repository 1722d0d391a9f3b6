/*
 * Works out which partitions the kernel takes from the first CMDLINE line and how they differ from
 * the shown records. CheckCmdline splits the line into kernel arguments, finds the one that holds
 * the list and the one the kernel uses, and notes when they are not the same. It then reads the
 * used value, which yields either a refusal or partitions to compare with the list. Erase block,
 * line length and further CMDLINE lines are checked last, whatever came before. The helpers above
 * it build the problems, each filling the fields that fit its kind.
 */
#include "line_check.h"

#include <algorithm>

#include "message_text.h"
#include "parameter_file.h"

namespace zonewright {
namespace {

constexpr std::string_view CMDLINE_WORD = "CMDLINE";
// How much of the value a refusal shows from where the kernel stopped.
constexpr std::size_t REFUSAL_CONTEXT = 24;

// Where the kernel's command line starts in a CMDLINE line: after the word and its ":".
std::size_t CommandLineStart(std::string_view line) {
  // Relies on the line starting with the seven letters of the word; with a ":" right after them
  // the command line starts at 8.
  const std::size_t start = CMDLINE_WORD.size();
  return start < line.size() && line[start] == ':' ? start + 1 : start;
}

const KernelArgument* ArgumentAt(const std::vector<KernelArgument>& arguments, std::size_t at) {
  for (const auto& argument : arguments) {
    // The end position counts as inside, so a list that begins just where its argument ends still
    // has a holder. The result points into `arguments`, which must outlive it.
    if (argument.begin <= at && at <= argument.end) return &argument;
  }
  return nullptr;
}

bool IsPartsArgument(const KernelArgument& argument) {
  // A bare "mtdparts" without a value does not count, which is why CheckCmdline may read the value
  // of the argument it picks without testing it again.
  return argument.param == "mtdparts" && argument.value.has_value();
}

LayoutProblem LineProblem(LayoutProblemKind kind) { return ProblemOfKind(kind); }

LayoutProblem Ignored(IgnoredBecause cause, std::string detail = {}) {
  LayoutProblem problem = LineProblem(LayoutProblemKind::KernelIgnoresList);
  problem.cause = cause;
  problem.detail = std::move(detail);
  return problem;
}

std::string PartitionText(const KernelPartition& partition) {
  std::string text = qv::quoted_for_message(partition.name) + " at " + HexText(partition.offset) + ", ";
  // A partition without a size is one that grows and whose end is not known.
  text += partition.size ? HexText(*partition.size) + " bytes" : "the rest of the device";
  for (const auto& word : FlagWords(partition.flags)) text += ", " + word;
  if (partition.out_of_reach) text += ", disabled";
  return text;
}

bool SamePartition(const KernelPartition& a, const KernelPartition& b) {
  // `row` and `mtd` are left out: the two sides are matched by their place in the vectors, and
  // only what the kernel would create is compared.
  return a.name == b.name && a.offset == b.offset && a.size == b.size && a.flags == b.flags &&
         a.out_of_reach == b.out_of_reach;
}

// The first partition where the kernel's reading and the list's differ, in words; nullopt when
// they are the same.
std::optional<std::string> FirstDifference(const std::vector<KernelPartition>& kernel,
                                           const std::vector<KernelPartition>& list) {
  // The shared length is compared first, so a count that differs is reported only when all
  // partitions up to there agree. With 3 from the kernel and 2 in the list, `common` is 2 and the
  // extra one is mtd2.
  const std::size_t common = std::min(kernel.size(), list.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (!SamePartition(kernel[i], list[i]))
      return "mtd" + std::to_string(i) + " is " + PartitionText(kernel[i]) + " where the list shows " +
             PartitionText(list[i]);
  }
  if (kernel.size() > list.size())
    return "it also creates mtd" + std::to_string(common) + ", " + PartitionText(kernel[common]) +
           ", which the list does not show";
  if (list.size() > kernel.size())
    return "it creates " + std::to_string(kernel.size()) + " partitions and no mtd" + std::to_string(common) + ", " +
           PartitionText(list[common]);
  return std::nullopt;
}

LayoutProblem Refused(const KernelRefusal& refusal, std::string_view value, const KernelPartsReading& reading) {
  LayoutProblem problem = LineProblem(LayoutProblemKind::KernelRefusesList);
  problem.detail = refusal.message;
  problem.number = refusal.entry;
  // The refusal may concern a device that was not added to the reading; the name is then left
  // unset.
  if (refusal.device < reading.devices.size()) problem.name = reading.devices[refusal.device].mtd_id;
  // substr throws when its start lies beyond the text, so the position is clamped; a refusal at
  // the very end gives an empty excerpt.
  problem.other_name = std::string(value.substr(std::min(refusal.at, value.size()), REFUSAL_CONTEXT));
  problem.other_number = refusal.device;
  return problem;
}

std::vector<KernelPartition> DevicePartitions(const KernelDevice& device, std::optional<std::int64_t> device_size) {
  return KernelPartitionsOf(device.entries, device_size);
}

// The kernel makes a writeable partition read-only when its start or its end is not on an erase
// block.
void AddEraseProblems(const std::vector<KernelPartition>& partitions, const LineCheckSettings& settings,
                      std::vector<LayoutProblem>& problems) {
  // Without an erase size nothing can be said about alignment, so no problem is added.
  if (!settings.erase_size) return;
  for (const auto& partition : partitions) {
    const auto misalignment = EraseMisalignmentOf(partition, settings.device_size, *settings.erase_size);
    if (!misalignment) continue;
    LayoutProblem problem = LineProblem(LayoutProblemKind::EraseUnaligned);
    problem.row = partition.row;
    problem.name = partition.name;
    // `other_row` carries the mtd number here, not a second row, and `number` below carries the
    // bytes by which the start or end is off.
    problem.other_row = partition.mtd;
    problem.at_start = misalignment->at_start;
    problem.number = misalignment->remainder;
    problems.push_back(std::move(problem));
  }
}

void AddLineProblems(const std::vector<CmdlineLine>& lines, const CmdlineLine& first, std::string_view command_line,
                     const LineCheckSettings& settings, std::vector<LayoutProblem>& problems) {
  // The word CMDLINE and its ":" are not counted. With a limit of 1024, a command line of 1024
  // bytes passes and one of 1025 is reported, along with the list's share of it.
  if (settings.cmdline_max && command_line.size() > *settings.cmdline_max) {
    LayoutProblem problem = LineProblem(LayoutProblemKind::CmdlineTooLong);
    problem.line = first.number;
    problem.number = command_line.size();
    problem.other_number = first.List().size();
    problem.limit = *settings.cmdline_max;
    problems.push_back(std::move(problem));
  }
  // Each later line is held against the first one only, and by its list alone, so lines that
  // differ elsewhere are not reported. `lines` may come from the earlier text, while `first` is
  // from the text being checked.
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].List() == lines.front().List()) continue;
    LayoutProblem problem = LineProblem(LayoutProblemKind::CmdlineLinesDiffer);
    problem.line = lines.front().number;
    problem.other_line = lines[i].number;
    problems.push_back(std::move(problem));
  }
}

}  // namespace

LineCheck CheckCmdline(std::string_view text, const std::vector<PartitionRecord>& records,
                       const LineCheckSettings& settings, std::optional<std::string_view> earlier_text) {
  LineCheck check;
  const auto lines = CmdlineLines(text);
  // Without a CMDLINE line the result has no problems and no created partitions; a caller cannot
  // tell this from `problems` alone.
  if (lines.empty()) return check;
  const CmdlineLine& first = lines.front();
  const std::size_t start = CommandLineStart(first.text);
  const std::string_view command_line = first.text.substr(start);
  const auto split = SplitKernelArguments(command_line);
  // The match counts from the start of the line and the arguments from the start of the command
  // line. In "CMDLINE:mtdparts=dev:" the list is at 21 in the line and at 13 here.
  const std::size_t list_at = first.match.list_begin - start;

  const KernelArgument* used = nullptr;
  for (const auto& argument : split.arguments) {
    // No break: a later "mtdparts=" replaces an earlier one, so the last one is what remains.
    if (IsPartsArgument(argument)) used = &argument;
  }
  const KernelArgument* holder = ArgumentAt(split.arguments, list_at);
  bool list_used = false;
  if (ArgumentAt(split.after_end, list_at) != nullptr) {
    check.problems.push_back(Ignored(IgnoredBecause::AfterEndOfOptions));
  } else if (holder == nullptr || !IsPartsArgument(*holder)) {
    check.problems.push_back(Ignored(IgnoredBecause::NoKernelKey, holder ? holder->param : std::string()));
  } else if (holder != used) {
    // Comparing addresses works because both pointers lead into `split.arguments`. The list stands
    // in an "mtdparts=" that a later one overrides.
    check.problems.push_back(Ignored(IgnoredBecause::LaterArgument));
  } else {
    list_used = true;
  }

  const auto list_partitions = KernelPartitions(records, settings.device_size);
  bool reads_the_list = false;  // the kernel creates just the list's partitions
  if (used != nullptr) {
    const KernelPartsReading reading = ReadMtdpartsValue(*used->value);
    if (reading.refusal) {
      // A refusal inside the list's own device that a problem of the list's rows already explains
      // is not said twice.
      const auto row_problems = CheckLayout(records, settings.device_size);
      // `list_used` matters here: when the kernel takes another argument, the refused text is not
      // the list, and problems in the list's rows explain nothing about it.
      const bool explained = list_used && reading.refusal->device == 0 &&
                             std::any_of(row_problems.begin(), row_problems.end(),
                                         [](const LayoutProblem& problem) { return RefusedByKernel(problem.kind); });
      if (!explained) check.problems.push_back(Refused(*reading.refusal, *used->value, reading));
    } else {
      // The kernel looks for a device's list from the last one given.
      const std::string& id = reading.devices.front().mtd_id;
      std::size_t chosen = 0;
      for (std::size_t i = 0; i < reading.devices.size(); ++i) {
        // The last device with the first one's id wins: with the ids a, b, a, `chosen` is 2 and
        // the list shown, which belongs to device 0, is not the one used.
        if (reading.devices[i].mtd_id == id) chosen = i;
      }
      if (list_used && chosen != 0) {
        check.problems.push_back(Ignored(IgnoredBecause::LaterDevice, id));
        list_used = false;
      }
      // Filled even when the list is not used, since the partitions then come from the argument or
      // device that the kernel takes instead.
      check.created = DevicePartitions(reading.devices[chosen], settings.device_size);
      for (std::size_t i = 1; i < reading.devices.size(); ++i) {
        // The given size is that of the list's device, so later devices are read without one. A
        // later device chosen above is listed here as well.
        check.other_devices.push_back(OtherDevice{reading.devices[i].mtd_id, DevicePartitions(reading.devices[i], {})});
      }
      if (list_used) {
        // Compared only when the list is in use; otherwise a difference would merely repeat the
        // reason already reported.
        if (auto difference = FirstDifference(*check.created, list_partitions)) {
          LayoutProblem problem = LineProblem(LayoutProblemKind::KernelReadsOtherwise);
          problem.detail = std::move(*difference);
          check.problems.push_back(std::move(problem));
        } else {
          reads_the_list = true;
        }
      }
    }
  }
  // Named by the list's rows where the kernel creates just those, else as the kernel creates them.
  AddEraseProblems(reads_the_list || !check.created ? list_partitions : *check.created, settings, check.problems);
  // On a save, the lines about to be overwritten are those of the earlier text. If that has no
  // CMDLINE line, the lines of the checked text stand in, so `front()` in AddLineProblems has a
  // line to return.
  const auto earlier_lines = earlier_text ? CmdlineLines(*earlier_text) : lines;
  AddLineProblems(earlier_lines.empty() ? lines : earlier_lines, first, command_line, settings, check.problems);
  return check;
}

}  // namespace zonewright

#include "check_command.h"

#include <iostream>

#include "command_line_options.h"
#include "device_tree.h"
#include "edit_command.h"
#include "emmc_export.h"
#include "layout_script.h"
#include "message_text.h"
#include "output_stream.h"
#include "parameter_file.h"
#include "parameter_input.h"

namespace zonewright {
namespace {

// The command line's product is its standard output: when it does not arrive, the run could not do
// its work (status 2), whatever the layout held.
bool Printed(std::ostream& out, std::string_view text, std::ostream& err) {
  const auto written = qv::write_and_flush(out, text, "standard output");
  if (!written) SayError(err, written.error().message);
  return written.has_value();
}

// The file is read once: the check and the export describe the same bytes.
struct CheckedFile {
  ReadList read;
  LayoutReport report;
};

qv::result<CheckedFile> CheckFile(const std::string& file, const CheckOptions& options) {
  auto read = QV_TRY(ReadPartitionList(file));
  const auto inputs = QV_TRY(CheckInputsOf(options));
  auto report = QV_TRY(ReportLayout(AsText(read.text), read.table, inputs));
  return CheckedFile{std::move(read), std::move(report)};
}

// The problems of a report that goes out as an export: beside it, on `err`.
void SayProblems(const LayoutReport& report, std::ostream& err) {
  for (const auto& line : ProblemLines(report)) err << "zonewright: " << line << '\n';
}

// The partitions of the one file as a device-tree node or for an eMMC board.
qv::result<std::string> ExportOf(const CheckedFile& checked, const CheckOptions& options, std::ostream& err) {
  if (options.form == OutputForm::DeviceTree) return FixedPartitionsNode(checked.report.partitions);
  // The partitions as the kernel creates them before it knows the device's end: the export gives
  // the one that grows what its target leaves, and holds the others against the end itself.
  const ReadList& read = checked.read;
  const std::string_view text = AsText(read.text);
  const CheckInputs unsized{std::nullopt, options.erase_size, options.cmdline_max, {}};
  const auto partitions = QV_TRY(ReportLayout(text, read.table, unsized)).partitions;
  const std::string blkdev = options.blkdev ? *options.blkdev : DeviceOfCmdline(CmdlineLines(text).front().text);
  const auto exported = QV_TRY(ExportForEmmc(options.emmc, partitions, options.device_size, blkdev));
  for (const auto& warning : exported.warnings) SayWarning(err, warning);
  return exported.text;
}

CommandStatus RunCheck(const std::string& file, const CheckOptions& options, bool many, std::ostream& out,
                       std::ostream& err) {
  const auto checked = CheckFile(file, options);
  if (!checked) {
    SayError(err, checked.error().full_text());
    if (many && options.form == OutputForm::Json) out << ErrorJsonLine(file, checked.error().full_text());
    return CommandStatus::Unusable;
  }
  const LayoutReport& report = checked->report;
  switch (options.form) {
    case OutputForm::Text:
      if (!Printed(out, ReportText(report), err)) return CommandStatus::Unusable;
      break;
    case OutputForm::Json:
      if (!Printed(out, ReportJson(report, file, many), err)) return CommandStatus::Unusable;
      break;
    case OutputForm::DeviceTree:
    case OutputForm::Emmc: {
      const auto exported = ExportOf(*checked, options, err);
      if (!exported) {
        SayError(err, exported.error().full_text());
        return CommandStatus::Unusable;
      }
      if (!Printed(out, *exported, err)) return CommandStatus::Unusable;
      SayProblems(report, err);
      break;
    }
  }
  return StatusOf(report);
}

CommandStatus Worse(CommandStatus a, CommandStatus b) { return static_cast<int>(a) > static_cast<int>(b) ? a : b; }

// Each file in turn; in text, each under its name and then a line that sums up.
CommandStatus RunChecks(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  if (options.files.size() == 1) return RunCheck(options.files.front(), options, false, out, err);
  CommandStatus worst = CommandStatus::Clean;
  std::size_t failed = 0;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    const std::string& file = options.files[i];
    if (options.form == OutputForm::Text) out << (i == 0 ? "" : "\n") << qv::escape_for_message(file) << ":\n";
    out.flush();
    const CommandStatus status = RunCheck(file, options, true, out, err);
    if (status != CommandStatus::Clean) ++failed;
    worst = Worse(worst, status);
  }
  if (options.form == OutputForm::Text)
    out << "\n" << options.files.size() << " files, " << failed << " failed\n";
  return worst;
}

CommandStatus RunAction(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                        std::ostream& err) {
  const auto line = ParseCommandLine(arguments);
  if (!line) {
    err << UsageText();
    SayError(err, line.error().full_text());
    return CommandStatus::Unusable;
  }
  switch (line->action) {
    case CommandLineAction::Help:
      return Printed(out, HelpText(), err) ? CommandStatus::Clean : CommandStatus::Unusable;
    case CommandLineAction::Version:
      return Printed(out, VersionText(), err) ? CommandStatus::Clean : CommandStatus::Unusable;
    case CommandLineAction::Check:
      return RunChecks(line->check, out, err);
    case CommandLineAction::Dump:
      return RunDump(line->check.files.front(), out, err);
    case CommandLineAction::Apply:
    case CommandLineAction::Edit:
      return RunEdit(*line, in, out, err);
  }
  return CommandStatus::Unusable;
}

}  // namespace

// Whatever the mode printed (a dump, a dry run, several files' reports) is its product: a line that
// did not arrive makes the run a failure, also where it was written piece by piece.
CommandStatus RunCommandLine(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                             std::ostream& err) {
  const CommandStatus status = RunAction(arguments, in, out, err);
  if (status == CommandStatus::Unusable) return status;
  return Printed(out, "", err) ? status : CommandStatus::Unusable;
}

CommandStatus RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  return RunCommandLine(arguments, std::cin, out, err);
}

}  // namespace zonewright

#include "check_command.h"

#include "command_line_options.h"
#include "device_tree.h"
#include "file_io.h"
#include "layout_report.h"
#include "parameter_file.h"
#include "path_text.h"

namespace zonewright {
namespace {

void SayError(std::ostream& err, const std::string& message) { err << "zonewright: error: " << message << '\n'; }

std::string_view AsText(const qv::byte_vector& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

struct ReadList {
  qv::byte_vector text;
  PartitionTable table;
};

qv::result<ReadList> ReadPartitionList(const std::string& file) {
  const auto path = qv::path_from_utf8(file);
  auto bytes = QV_TRY(qv::read_file(path));
  const auto list = PartitionListOf(AsText(bytes));
  if (!list) return qv::fail(qv::shown(path) + " has no CMDLINE line with a partition list (mtdparts=DEVICE:...)");
  auto table = QV_TRY(qv::within(qv::shown(path), ParsePartitionList(*list)));
  return ReadList{std::move(bytes), std::move(table)};
}

// The images to fit, each with its size as the file holds it now.
qv::result<std::vector<ImageToFit>> ImagesToFit(const std::vector<FitsArgument>& fits) {
  std::vector<ImageToFit> images;
  for (const auto& fit : fits) {
    const auto image = QV_TRY(qv::input_file::open(qv::path_from_utf8(fit.image)));
    images.push_back(ImageToFit{fit.partition, fit.image, image.size()});
  }
  return images;
}

qv::result<LayoutReport> CheckFile(const CheckOptions& options) {
  const auto read = QV_TRY(ReadPartitionList(options.file));
  const CheckInputs inputs{options.device_size, options.erase_size, options.cmdline_max,
                           QV_TRY(ImagesToFit(options.fits))};
  return ReportLayout(AsText(read.text), read.table, inputs);
}

// The problems of a report that goes out as a device-tree node: beside it, on `err`.
void SayProblems(const LayoutReport& report, std::ostream& err) {
  for (const auto& line : ProblemLines(report)) err << "zonewright: " << line << '\n';
}

CommandStatus RunCheck(const CheckOptions& options, std::ostream& out, std::ostream& err) {
  const auto report = CheckFile(options);
  if (!report) {
    SayError(err, report.error().full_text());
    return CommandStatus::Unusable;
  }
  switch (options.form) {
    case OutputForm::Text:
      out << ReportText(*report);
      break;
    case OutputForm::Json:
      out << ReportJson(*report, options.file);
      break;
    case OutputForm::DeviceTree: {
      const auto node = FixedPartitionsNode(report->partitions);
      if (!node) {
        SayError(err, node.error().full_text());
        return CommandStatus::Unusable;
      }
      out << *node;
      SayProblems(*report, err);
      break;
    }
  }
  return report->Clean() ? CommandStatus::Clean : CommandStatus::Problems;
}

}  // namespace

CommandStatus RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  const auto line = ParseCommandLine(arguments);
  if (!line) {
    err << UsageText();
    SayError(err, line.error().full_text());
    return CommandStatus::Unusable;
  }
  switch (line->action) {
    case CommandLineAction::Help:
      out << HelpText();
      return CommandStatus::Clean;
    case CommandLineAction::Version:
      out << VersionText();
      return CommandStatus::Clean;
    case CommandLineAction::Check:
      return RunCheck(line->check, out, err);
  }
  return CommandStatus::Unusable;
}

}  // namespace zonewright

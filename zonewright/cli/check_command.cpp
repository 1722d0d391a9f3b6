#include "check_command.h"

#include "command_line_options.h"
#include "device_tree.h"
#include "file_io.h"
#include "output_stream.h"
#include "layout_report.h"
#include "parameter_file.h"
#include "path_text.h"

namespace zonewright {
namespace {

void SayError(std::ostream& err, const std::string& message) { err << "zonewright: error: " << message << '\n'; }

// The command line's product is its standard output: when it does not arrive, the run could not do
// its work (status 2), whatever the layout held.
bool Printed(std::ostream& out, std::string_view text, std::ostream& err) {
  const auto written = qv::write_and_flush(out, text, "standard output");
  if (!written) SayError(err, written.error().message);
  return written.has_value();
}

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
      if (!Printed(out, ReportText(*report), err)) return CommandStatus::Unusable;
      break;
    case OutputForm::Json:
      if (!Printed(out, ReportJson(*report, options.file), err)) return CommandStatus::Unusable;
      break;
    case OutputForm::DeviceTree: {
      const auto node = FixedPartitionsNode(report->partitions);
      if (!node) {
        SayError(err, node.error().full_text());
        return CommandStatus::Unusable;
      }
      if (!Printed(out, *node, err)) return CommandStatus::Unusable;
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
      return Printed(out, HelpText(), err) ? CommandStatus::Clean : CommandStatus::Unusable;
    case CommandLineAction::Version:
      return Printed(out, VersionText(), err) ? CommandStatus::Clean : CommandStatus::Unusable;
    case CommandLineAction::Check:
      return RunCheck(line->check, out, err);
  }
  return CommandStatus::Unusable;
}

}  // namespace zonewright

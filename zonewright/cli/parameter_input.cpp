/*
 * Turns a file name into bytes and a parsed partition list, options into check inputs, a report
 * into a status and a message into a line on err; failures to read or parse go back to the caller
 * as a qv::result.
 */
#include "parameter_input.h"

#include "check_command.h"
#include "parameter_file.h"
#include "path_text.h"

namespace zonewright {

void SayError(std::ostream& err, const std::string& message) { err << "zonewright: error: " << message << '\n'; }

void SayWarning(std::ostream& err, const std::string& message) { err << "zonewright: warning: " << message << '\n'; }

// The view points into the vector's own storage, so it holds only while `bytes` lives and is not
// resized.
std::string_view AsText(const qv::byte_vector& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

qv::result<ReadList> ReadPartitionList(const std::string& file) {
  const auto path = qv::path_from_utf8(file);
  auto bytes = QV_TRY(qv::read_file(path));
  const auto list = PartitionListOf(AsText(bytes));
  if (!list) return qv::fail(qv::shown(path) + " has no CMDLINE line with a partition list (mtdparts=DEVICE:...)");
  auto table = QV_TRY(qv::within(qv::shown(path), ParsePartitionList(*list)));
  return ReadList{std::move(bytes), std::move(table)};
}

qv::result<CheckInputs> CheckInputsOf(const CheckOptions& options) {
  CheckInputs inputs{options.device_size, options.erase_size, options.cmdline_max, {}};
  for (const auto& fit : options.fits) {
    // One image that cannot be opened fails the whole call, so no check runs with a part of the
    // images.
    const auto image = QV_TRY(qv::input_file::open(qv::path_from_utf8(fit.image)));
    inputs.images.push_back(ImageToFit{fit.partition, fit.image, image.size()});
  }
  return inputs;
}

CommandStatus StatusOf(const LayoutReport& report) {
  return report.Clean() ? CommandStatus::Clean : CommandStatus::Problems;
}

}  // namespace zonewright

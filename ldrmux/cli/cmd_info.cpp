// ldrmux info: describes a loader image and checks it whole, writing nothing. Made for scripts:
// unlike the other commands it says in its status whether the image passed every check.
#include "command.h"
#include "command_checks.h"
#include "file_io.h"
#include "image_report.h"
#include "image_report_format.h"
#include "messages.h"
#include "options.h"
#include "report.h"

namespace ldr {
namespace {

constexpr option_def info_options[] = {
    {"loader", arity::one, "qv loader to describe and check"},
    {"json", arity::flag, "print one JSON object instead of text"},
};
constexpr parser_def info_parser{"ldrmux info", "describe and check a qv loader", false, info_options};

// Read as unpack reads it: opened without blocking, then a piece at a time.
result<image_report> read_and_describe(const std::string& loader) {
  QV_TRY(check_path_exists(loader));
  if (qv::probe_path(path_from_utf8(loader)).kind == qv::path_kind::directory) {
    return fail(format_message(msg::LOADER_IS_DIRECTORY, escaped(loader).c_str()));
  }
  const auto image = QV_TRY(qv::input_file::open(path_from_utf8(loader)));
  return describe_image(file_image(image));
}

command_status run_info(command_args args, command_io io) {
  auto options = parse_options(info_parser, args, io);
  if (!options) return options.error();
  if (!options->has("loader")) return usage_error(info_parser, io, msg::INFO_LOADER_MISSING);
  const std::string loader = *options->value("loader");
  auto described = read_and_describe(loader);
  const image_report report = described ? std::move(*described) : unreadable_image(described.error().message);
  if (options->has("json")) {
    say(io.out, report_json(report));
  } else {
    say(io.out, format_message(msg::LOADER_LINE, escaped(loader).c_str()));
    for (const auto& line : report_lines(report)) say(io.out, line);
  }
  return report.ok() ? command_status::finished : command_status::check_failed;
}

}  // namespace

const command_row info_command{"info", run_info, nullptr, nullptr, {}, {}, nullptr, nullptr};

}  // namespace ldr

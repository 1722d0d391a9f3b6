// ldrmux info: describes loader images and checks each whole, writing nothing. Made for scripts:
// its status says whether every image passed every check. Over many images each is described and
// printed before the next is read, so that memory does not grow with their number, and one that
// cannot be read fails alone. With --compare it compares two images instead, stage by stage.
#include "command.h"
#include "command_checks.h"
#include "compare_format.h"
#include "file_io.h"
#include "image_compare.h"
#include "image_report.h"
#include "image_report_format.h"
#include "messages.h"
#include "options.h"
#include "output_stream.h"
#include "report.h"

namespace ldr {
namespace {

constexpr option_def info_options[] = {
    {"loader", arity::one_or_more, "qv loaders to describe and check"},
    {"json", arity::flag, "print JSON instead of text: one object, or one line per loader"},
    {"digests", arity::flag, "give each entry the SHA-256 of its stage as unpack writes it"},
    {"compare", arity::flag, "compare two loaders: header fields that differ and each stage's content"},
};
constexpr parser_def info_parser{"ldrmux info", "describe and check a qv loader", false, info_options};

// What a report holds besides the checks.
struct report_request {
  bool digests;  // the SHA-256 of each stage
};

// Read as unpack reads it: opened without blocking, then a piece at a time, with edits of other
// programs held off until the report is made.
result<image_report> read_and_describe(const std::string& loader, report_request request) {
  QV_TRY(check_loader(loader, loader_use::read));
  const auto image = QV_TRY(qv::input_file::open(path_from_utf8(loader), qv::edit_lock::shared));
  const file_image source(image);
  auto report = describe_image(source);
  if (request.digests) add_stage_digests(source, report);
  return report;
}

image_report report_of(const std::string& loader, report_request request) {
  auto described = read_and_describe(loader, request);
  return described ? std::move(*described) : unreadable_image(described.error().message);
}

// The lines of one image go out in one write: over many small images, a write per line took about
// a third of the run.
std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? "" : "\n") + lines[i];
  return text;
}

// A lone image is printed as one indented JSON object; among several, each is one line that
// names its loader, so that a script can read them one at a time.
enum class info_form { text, json_object, json_line };

// Prints `text` as a line. Info's product is its standard output: a line that did not arrive ends
// the run with a failure, whatever the images said.
result<void> print_line(std::ostream& out, const std::string& text) {
  return qv::write_and_flush(out, text + '\n', "standard output");
}

// Describes one image and prints it in `form`; true when it passed every check.
result<bool> print_report(const std::string& loader, info_form form, report_request request, std::ostream& out) {
  const image_report report = report_of(loader, request);
  switch (form) {
    case info_form::text: QV_TRY(print_line(out, joined_lines(loader_lines(loader, report)))); break;
    case info_form::json_object: QV_TRY(print_line(out, report_json(loader, report))); break;
    case info_form::json_line: QV_TRY(print_line(out, report_json_line(loader, report))); break;
  }
  return report.ok();
}

// Several images: text descriptions apart by a blank line and a last line that counts them, or
// JSON Lines. True when every image passed.
result<bool> print_reports(const std::vector<std::string>& loaders, bool json, report_request request,
                           std::ostream& out) {
  std::size_t failed = 0;
  for (std::size_t i = 0; i < loaders.size(); ++i) {
    if (i > 0 && !json) QV_TRY(print_line(out, ""));
    if (!QV_TRY(print_report(loaders[i], json ? info_form::json_line : info_form::text, request, out))) ++failed;
  }
  if (!json) QV_TRY(print_line(out, format_message(msg::INFO_SUMMARY, loaders.size(), failed)));
  return failed == 0;
}

// Two images compared; true when every stage has the same content in both.
result<bool> print_comparison(const std::string& first, const std::string& second, bool json, std::ostream& out) {
  const auto compared = [&]() -> result<image_comparison> {
    QV_TRY(check_loader(first, loader_use::read));
    QV_TRY(check_loader(second, loader_use::read));
    const auto a = QV_TRY(qv::input_file::open(path_from_utf8(first), qv::edit_lock::shared));
    const auto b = QV_TRY(qv::input_file::open(path_from_utf8(second), qv::edit_lock::shared));
    return compare_images(file_image(a), file_image(b));
  }();
  QV_TRY(print_line(out, json ? comparison_json(first, second, compared)
                              : joined_lines(comparison_lines(first, second, compared))));
  return compared && compared->same_content();
}

command_status run_info(command_args args, command_io io) {
  auto options = parse_options(info_parser, args, io);
  if (!options) return options.error();
  if (!options->has("loader")) return usage_error(info_parser, io, msg::INFO_LOADER_MISSING);
  const auto loaders = options->values("loader");
  const bool json = options->has("json");
  if (options->has("compare")) {
    if (loaders.size() != 2) return usage_error(info_parser, io, msg::COMPARE_NEEDS_TWO);
    if (options->has("digests")) return usage_error(info_parser, io, msg::COMPARE_NOT_WITH_DIGESTS);
  }
  const report_request request{options->has("digests")};
  const auto passed = options->has("compare") ? print_comparison(loaders[0], loaders[1], json, io.out)
                      : loaders.size() == 1
                          ? print_report(loaders.front(), json ? info_form::json_object : info_form::text, request, io.out)
                          : print_reports(loaders, json, request, io.out);
  if (!passed) {
    say(io.err, "ldrmux info: error: " + passed.error().message);
    return command_status::failed;
  }
  return *passed ? command_status::finished : command_status::failed;
}

}  // namespace

const command_row info_command{"info", run_info};

}  // namespace ldr

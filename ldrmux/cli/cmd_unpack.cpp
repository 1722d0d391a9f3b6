// ldrmux unpack: writes every stage of a loader image, deciphered, to a file of its own.
#include "command.h"
#include "file_io.h"
#include "file_names.h"
#include "message_format.h"
#include "messages.h"
#include "options.h"
#include "unpack_plan.h"
#include "unpack_writer.h"

namespace ldr {
namespace {

constexpr option_def unpack_options[] = {
    {"loader", arity::one, "qv loader to extract"},
    {"output", arity::one, "output directory"},
};
constexpr parser_def unpack_parser{"ldrmux unpack", "unpack qv loader", true, unpack_options};
constexpr const char* unpack_inputs[] = {"loader", "output"};

result<void> unpack(const parsed_options& options, const line_sink& say, const line_sink& warn) {
  const std::string loader = *options.value("loader");
  std::string output = *options.value("output");
  if (qv::probe_path(path_from_utf8(loader)).kind == qv::path_kind::directory) {
    return fail(format_message(msg::LOADER_IS_DIRECTORY, escaped(loader).c_str()));
  }
  if (qv::probe_path(path_from_utf8(output)).kind != qv::path_kind::directory) {
    return fail(format_message(msg::OUTPUT_NOT_DIRECTORY, escaped(output).c_str()));
  }
  if (!ends_with_separator(output, HOST_NAME_RULES)) output += preferred_separator(HOST_NAME_RULES);
  say(format_message(msg::LOADER_LINE, escaped(loader).c_str()));
  say(format_message(msg::OUTPUT_LINE, escaped(output).c_str()));

  const auto image = QV_TRY(qv::input_file::open(path_from_utf8(loader)));
  const auto dir = QV_TRY(qv::output_directory::open(path_from_utf8(output)));
  const file_image source(image);
  const auto plan = QV_TRY_IN(checking_step(loader), plan_unpack_before_checksum(source, HOST_NAME_RULES));
  return write_unpacked(source, plan, checking_step(loader), {dir, say, warn});
}

}  // namespace

const command_row unpack_command{
    "unpack", nullptr, &unpack_parser, msg::UNPACK_START, unpack_inputs, unpack_inputs, unpack, msg::UNPACK_OK};

}  // namespace ldr

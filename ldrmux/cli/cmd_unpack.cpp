// ldrmux unpack: writes every stage of a loader image, deciphered, to a file of its own; with
// --repack_job also the job file that packs those files again, checked by packing it in memory.
#include "ascii_case.h"
#include "command.h"
#include "command_checks.h"
#include "file_command.h"
#include "file_io.h"
#include "file_names.h"
#include "message_format.h"
#include "messages.h"
#include "options.h"
#include "repack.h"
#include "repack_job_file.h"
#include "unpack_plan.h"
#include "unpack_writer.h"

namespace ldr {
namespace {

constexpr option_def unpack_options[] = {
    {"loader", arity::one, "qv loader to extract"},
    {"output", arity::one, "output directory"},
    {"repack_job", arity::one, "also write a job file (*.ini) that packs the stages again, and check it"},
};
constexpr parser_def unpack_parser{"ldrmux unpack", "unpack qv loader", true, unpack_options};

struct unpack_request {
  std::string loader;
  std::string output;
  std::optional<std::string> repack_job;
};

// A repack job is worth writing only where `ldrmux JOB` takes it for a job file, and never over
// the image it describes; that it can be written is known before any stage is.
result<void> check_repack_job_path(const std::string& job, const std::string& loader) {
  if (!qv::ends_with_ignoring_case(utf8_from_path(path_from_utf8(job).filename()), ".ini")) {
    return fail(format_message(msg::REPACK_JOB_NOT_INI, escaped(job).c_str()));
  }
  if (qv::same_file(path_from_utf8(job), path_from_utf8(loader))) {
    return fail(format_message(msg::REPACK_JOB_IS_LOADER, escaped(job).c_str()));
  }
  return qv::check_output_path(path_from_utf8(job));
}

result<unpack_request> read_request(const parsed_options& options) {
  // One option at a time: a failure returned from inside a braced initialiser would skip the
  // destruction of the members already made.
  auto loader = QV_TRY(options.required("loader"));
  auto output = QV_TRY(options.required("output"));
  unpack_request request{std::move(loader), std::move(output), options.value("repack_job")};
  QV_TRY(check_loader(request.loader, loader_use::read));
  QV_TRY(check_path_exists(request.output));
  if (request.repack_job) QV_TRY(check_repack_job_path(*request.repack_job, request.loader));
  return request;
}

// Writes the job that packs the unpacked files again, then packs it in memory: "repack job JOB:
// identical", or a failure "repack job JOB: not identical: REASON" with the job written all the same.
result<void> write_repack_job(const image_reader& source, const unpack_plan& plan, const unpack_place& place,
                              const line_sink& say) {
  const std::string& job_path = place.job;
  const auto contents = QV_TRY_IN(checking_step(place.loader), unpacked_contents(source, plan));
  const auto layout = QV_TRY_IN(checking_step(place.loader), decode_layout(source));
  const auto repack = plan_repack(layout, plan, contents, source.size(), place);
  const auto comment = QV_TRY_IN(checking_step(place.loader), repack_job_comment(source, place.loader));
  const auto job = job_file_text_of(repack.job, comment);
  QV_TRY_IN("writing the repack job " + escaped(job_path),
            write_file_atomic(path_from_utf8(job_path), byte_vector(job.text.begin(), job.text.end())));
  auto reason = repack.reason ? repack.reason : job.unwritable;
  if (!reason) {
    reason = QV_TRY_IN(checking_step(place.loader),
                       repack_difference(job.text, repack_files(plan, contents, place.output_dir), source));
  }
  if (reason) return fail(format_message(msg::REPACK_NOT_IDENTICAL, escaped(job_path).c_str(), reason->c_str()));
  say(format_message(msg::REPACK_IDENTICAL, escaped(job_path).c_str()));
  return {};
}

// A stage file would replace the image being read (unpacked into its own directory, a stage under
// the image's name, a hard link of it): refused before any file is written, by file, not by
// spelling. A symlink there is replaced itself, never written through, and leaves the image alone.
result<void> check_no_stage_is_the_image(const unpack_plan& plan, const std::string& output, const std::string& loader) {
  for (const auto& file : plan.files) {
    if (!file.file_name) continue;
    const std::string stage_file = output + *file.file_name;
    if (qv::probe_path(path_from_utf8(stage_file), qv::links::not_followed).kind == qv::path_kind::link) continue;
    if (qv::same_file(path_from_utf8(stage_file), path_from_utf8(loader))) {
      return fail(format_message(msg::LISTED_AS_STAGE, escaped(stage_file).c_str(), escaped(loader).c_str()));
    }
  }
  return {};
}

result<void> unpack(const parsed_options& options, const line_sink& say, const line_sink& warn) {
  const auto [loader, given_output, repack_job] = QV_TRY(read_request(options));
  std::string output = given_output;
  if (qv::probe_path(path_from_utf8(output)).kind != qv::path_kind::directory) {
    return fail(format_message(msg::OUTPUT_NOT_DIRECTORY, escaped(output).c_str()));
  }
  if (!ends_with_separator(output, HOST_NAME_RULES)) output += preferred_separator(HOST_NAME_RULES);
  say(format_message(msg::LOADER_LINE, escaped(loader).c_str()));
  say(format_message(msg::OUTPUT_LINE, escaped(output).c_str()));

  // Edits of other programs wait until every stage is written: the checksum read first holds for
  // the bytes read last.
  const auto image = QV_TRY(qv::input_file::open(path_from_utf8(loader), qv::edit_lock::shared));
  const auto dir = QV_TRY(qv::output_directory::open(path_from_utf8(output)));
  const file_image source(image);
  const auto plan = QV_TRY_IN(checking_step(loader), plan_unpack_before_checksum(source, HOST_NAME_RULES));
  QV_TRY(check_no_stage_is_the_image(plan, output, loader));
  QV_TRY(write_unpacked(source, plan, checking_step(loader), {dir, say, warn}));
  if (!repack_job) return {};
  return write_repack_job(source, plan, {loader, output, *repack_job}, say);
}

constexpr file_command unpack_shape{"unpack", unpack_parser, msg::UNPACK_START, unpack, msg::UNPACK_OK};

}  // namespace

const command_row unpack_command{"unpack", [](command_args args, command_io io) {
                                   return run_file_command(unpack_shape, args, io);
                                 }};

}  // namespace ldr
